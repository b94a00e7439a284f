#pragma once
// What the markup callbacks need of the application: the volume view's
// renderer, the selected volume's size, the position label, the project
// tree, the status bar and the slice each view shows. The gui library installs
// one while its main window lives; markups/ never includes gui/.
class vtkRenderer;
class vtkRenderWindowInteractor;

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
    // The plane of the slice that the interactor's view shows: a point on it and
    // its normal; false for a view that shows no slice (the volume view).
    virtual bool slicePlane(vtkRenderWindowInteractor *, double[3], double[3]) { return false; }
    // How far from that plane a point still lies on the slice shown: half the
    // shown grid's spacing across it.
    virtual double sliceTolerance(vtkRenderWindowInteractor *) { return 1e-6; }

    // The installed host, or null (then every callback does nothing).
    static MarkupHost *current;
};

} // namespace TVX
