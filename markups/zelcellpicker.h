#pragma once
// The markups' picker: VTK's cell picker that picks at an interactor's event
// position and, of all the crossings of the pick ray, keeps the one nearest
// the camera (VTK's own choice can be a farther prop).
#include <vtkCellPicker.h>

class vtkRenderWindowInteractor;

namespace TVX {

class zelCellPicker : public vtkCellPicker
{
public:
    static zelCellPicker *New();
    vtkTypeMacro(zelCellPicker, vtkCellPicker);

    using vtkCellPicker::Pick;
    // 1 on a hit; the pick position is then the crossing nearest the camera.
    int Pick(double selectionX, double selectionY, double selectionZ, vtkRenderer *renderer) override;
    // Picks at the interactor's event position in the renderer under it; 0 for
    // a null interactor or when no renderer is there.
    int PickEventPosition(vtkRenderWindowInteractor *interactor);

    // Index of the position nearest to the camera, the earlier one on a tie; -1 when empty.
    static int nearestPosition(vtkPoints *positions, const double camera[3]);

protected:
    zelCellPicker();
    ~zelCellPicker() override = default;

private:
    zelCellPicker(const zelCellPicker &) = delete;
    void operator=(const zelCellPicker &) = delete;
};

} // namespace TVX
