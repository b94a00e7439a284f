/*
 * Picks cells along the ray through a screen position and stores the crossing nearest the camera
 * as the pick position. An event position is first resolved to the renderer under it and then goes
 * through the same pick, so a hit means the same by either way in.
 */
#include "markups/zelcellpicker.h"

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace TVX {

vtkStandardNewMacro(zelCellPicker);

zelCellPicker::zelCellPicker()
{
    if (GetTolerance() != 1e-6)
        SetTolerance(1e-6);
}

int zelCellPicker::nearestPosition(vtkPoints *positions, const double camera[3])
{
    const vtkIdType n = positions ? positions->GetNumberOfPoints() : 0;
    if (n == 0)
        return -1;
    double p[3];
    positions->GetPoint(0, p);
    int best = 0;
    double bestDistance = vtkMath::Distance2BetweenPoints(p, camera);
    for (vtkIdType i = 1; i < n; ++i) {
        positions->GetPoint(i, p);
        const double d = vtkMath::Distance2BetweenPoints(p, camera);
        // Squared distances order the points as true distances do, so no root is needed. The
        // strict comparison keeps the earlier of two equals: with 9, 4, 4 the result is 1.
        if (bestDistance > d) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

int zelCellPicker::Pick(double selectionX, double selectionY, double selectionZ, vtkRenderer *renderer)
{
    if (!vtkCellPicker::Pick(selectionX, selectionY, selectionZ, renderer))
        return 0;
    vtkPoints *positions = GetPickedPositions();
    // A hit that left no crossings, or a renderer without an active camera, counts as a miss. Past
    // this test the index found below cannot be -1.
    if (!positions || positions->GetNumberOfPoints() == 0 || !renderer || !renderer->GetActiveCamera())
        return 0;
    double camera[3];
    renderer->GetActiveCamera()->GetPosition(camera);
    const int best = nearestPosition(positions, camera);
    positions->GetPoint(best, PickPosition);
    return 1;
}

int zelCellPicker::PickEventPosition(vtkRenderWindowInteractor *interactor)
{
    if (!interactor)
        return 0;
    const int *position = interactor->GetEventPosition();
    vtkRenderer *renderer = interactor->FindPokedRenderer(position[0], position[1]);
    if (!renderer)
        return 0;
    return Pick(position[0], position[1], 0, renderer) ? 1 : 0;
}

} // namespace TVX
