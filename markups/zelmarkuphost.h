#pragma once
// What the markup callbacks need of the application: the volume view's
// renderer, the selected volume's size, the position label, the project
// tree and the status bar. The gui library installs one while its main window lives; markups/
// never includes gui/.
class vtkRenderer;

namespace TVX {

class MarkupHost
{
public:
    virtual ~MarkupHost() = default;
    // The volume view's renderer, or null when there is no volume view.
    virtual vtkRenderer *volumeRenderer() = 0;
    // The physical size of the first selected volume; false when none is selected.
    virtual bool selectedVolumeSize(double size[3]) = 0;
    virtual void updatePositionLabel(const double point[3]) = 0;
    virtual void updateProjectTree(int typeFlag) = 0;
    // A message in the status bar (and the Information panel).
    virtual void showStatusMessage(const char *text, int timeoutMs)
    {
        (void)text;
        (void)timeoutMs;
    }

    // The installed host, or null (then every callback does nothing).
    static MarkupHost *current;
};

} // namespace TVX
