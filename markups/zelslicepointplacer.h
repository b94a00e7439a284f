#pragma once
// Where a click in a markup view lands. In a view that shows a slice it is the
// point of the slice's plane under the click, on the image or off it, whatever
// the camera's focal depth; in any other view (the volume view) the wrapped
// placer decides, as VTK's widgets do without this one.
#include <vtkPointPlacer.h>
#include <vtkSmartPointer.h>

class vtkRenderer;
class vtkRenderWindowInteractor;

namespace TVX {

class zelSlicePointPlacer : public vtkPointPlacer
{
public:
    static zelSlicePointPlacer *New();
    vtkTypeMacro(zelSlicePointPlacer, vtkPointPlacer);

    // A placer that puts slice-view clicks on the slice and hands every other
    // call to `fallback` (kept; a plain point placer when null).
    static vtkSmartPointer<zelSlicePointPlacer> wrapping(vtkPointPlacer *fallback);

    // The point of the slice shown in the interactor's view under the display
    // position; false (and `world` untouched) when that view shows no slice.
    static bool onSlice(vtkRenderWindowInteractor *interactor, vtkRenderer *renderer, const double display[2],
                        double world[3]);
    // The same for the renderer's own view.
    static bool onSlice(vtkRenderer *renderer, const double display[2], double world[3]);

    int ComputeWorldPosition(vtkRenderer *ren, double displayPos[2], double worldPos[3],
                             double worldOrient[9]) override;
    // A drag keeps the wrapped placer's rule (a handle keeps its depth).
    int ComputeWorldPosition(vtkRenderer *ren, double displayPos[2], double refWorldPos[3], double worldPos[3],
                             double worldOrient[9]) override;
    int ValidateWorldPosition(double worldPos[3]) override;
    int ValidateWorldPosition(double worldPos[3], double worldOrient[9]) override;
    int ValidateDisplayPosition(vtkRenderer *ren, double displayPos[2]) override;
    int UpdateWorldPosition(vtkRenderer *ren, double worldPos[3], double worldOrient[9]) override;
    int UpdateNodeWorldPosition(double worldPos[3], vtkIdType nodePointId) override;
    int UpdateInternalState() override;

    vtkPointPlacer *fallback() const { return wrapped; }

protected:
    zelSlicePointPlacer();
    ~zelSlicePointPlacer() override = default;

private:
    zelSlicePointPlacer(const zelSlicePointPlacer &) = delete;
    void operator=(const zelSlicePointPlacer &) = delete;

    vtkSmartPointer<vtkPointPlacer> wrapped;
};

} // namespace TVX
