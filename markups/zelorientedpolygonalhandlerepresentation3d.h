#pragma once
// The handle of a fiducial's seed: VTK's camera-facing polygonal handle with
// its label, plus a grey translucent plate behind the label and a white frame
// around it, fitted to the text on every rebuild. Every instance (copies VTK
// makes from a prototype too) owns its plate and frame. They are props of
// their own that the owner adds to a renderer (addLabelPropsTo); the handle
// takes them out of that renderer again when asked and when it is destroyed.
#include <vtkOrientedPolygonalHandleRepresentation3D.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

class vtkFollower;
class vtkRenderer;

namespace TVX {

// Where plate and frame go for a label: w x h at position, from the label
// text's bounds (x min, x max, y min, y max), its scale and position.
struct zelLabelFrameGeometry
{
    double width = 0, height = 0;
    double position[3] = {0, 0, 0};
};
zelLabelFrameGeometry labelFrameGeometry(const double textBounds[4], const double scale[3],
                                         const double labelPosition[3], double padding);

class zelOrientedPolygonalHandleRepresentation3D : public vtkOrientedPolygonalHandleRepresentation3D
{
public:
    static zelOrientedPolygonalHandleRepresentation3D *New();
    vtkTypeMacro(zelOrientedPolygonalHandleRepresentation3D, vtkOrientedPolygonalHandleRepresentation3D);

    // Fits plate and frame to the label text; nothing while the label is hidden.
    void UpdateLabelFrame();

    // Plate and frame into the renderer (each once); a null renderer is ignored.
    void addLabelPropsTo(vtkRenderer *renderer);
    // Out of the renderer they were added to, if it still exists.
    void removeLabelProps();
    // The frame switch: shows or hides both (refitted when shown).
    void setLabelFrameShown(bool on);
    bool labelFrameShown() const { return frameShown; }
    // While the widget is off both are hidden; on again, the switch's state returns.
    void setLabelPropsSuspended(bool suspended);

    vtkSmartPointer<vtkFollower> labelFrame;
    vtkSmartPointer<vtkFollower> labelPlate;
    double framePadding = 1.0;

protected:
    zelOrientedPolygonalHandleRepresentation3D();
    ~zelOrientedPolygonalHandleRepresentation3D() override;

    void UpdateHandle() override;
    void UpdateLabel() override;

private:
    vtkWeakPointer<vtkRenderer> labelPropsRenderer;
    bool frameShown = false;

    zelOrientedPolygonalHandleRepresentation3D(const zelOrientedPolygonalHandleRepresentation3D &) = delete;
    void operator=(const zelOrientedPolygonalHandleRepresentation3D &) = delete;
};

} // namespace TVX
