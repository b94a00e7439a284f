/*
 * Turns a click into a point on the plane of the slice a view shows, by cutting the line of sight
 * with that plane. ComputeWorldPosition without a reference point tries onSlice first and leaves
 * the whole answer to the wrapped placer when that fails. Validation, updates and moves with a
 * reference point go straight to the wrapped placer, so its checks apply to slice points too.
 */
#include "markups/zelslicepointplacer.h"

#include "markups/zelmarkuphost.h"

#include <vtkInteractorObserver.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPlane.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

namespace TVX {

vtkStandardNewMacro(zelSlicePointPlacer);

// Even a placer made by New() alone has something to forward to, which is why no method checks
// wrapped for null.
zelSlicePointPlacer::zelSlicePointPlacer() : wrapped(vtkSmartPointer<vtkPointPlacer>::New()) {}

vtkSmartPointer<zelSlicePointPlacer> zelSlicePointPlacer::wrapping(vtkPointPlacer *fallback)
{
    auto placer = vtkSmartPointer<zelSlicePointPlacer>::New();
    if (fallback && fallback != placer.Get())
        placer->wrapped = fallback;
    // The tolerances are copied once; a later change on the wrapped placer doesn't reach this one.
    placer->SetPixelTolerance(placer->wrapped->GetPixelTolerance());
    placer->SetWorldTolerance(placer->wrapped->GetWorldTolerance());
    return placer;
}

bool zelSlicePointPlacer::onSlice(vtkRenderWindowInteractor *interactor, vtkRenderer *renderer,
                                  const double display[2], double world[3])
{
    MarkupHost *host = MarkupHost::current;
    double origin[3], normal[3];
    // Every exit with false comes before the first write to world, so the caller's value survives
    // a failure.
    if (!host || !interactor || !renderer || !host->slicePlane(interactor, origin, normal))
        return false;
    // A zero normal describes no plane. The unit length is also needed below, by the parallel test
    // and by ProjectPoint.
    if (vtkMath::Normalize(normal) == 0.0)
        return false;
    double nearPoint[4], farPoint[4];
    // Display depths 0 and 1 are the near and far clipping planes, so the two points span the line
    // of sight through the pixel.
    vtkInteractorObserver::ComputeDisplayToWorld(renderer, display[0], display[1], 0.0, nearPoint);
    vtkInteractorObserver::ComputeDisplayToWorld(renderer, display[0], display[1], 1.0, farPoint);
    double ray[3];
    vtkMath::Subtract(farPoint, nearPoint, ray);
    const double along = vtkMath::Dot(normal, ray);
    const double length = vtkMath::Norm(ray);
    if (length == 0.0)
        return false;
    // With a unit normal, along / length is the cosine between ray and normal. Near zero, the
    // division for t would blow up.
    if (std::abs(along) < 1e-9 * length) {
        // A view looking along its slice: the nearest point of the plane.
        vtkPlane::ProjectPoint(nearPoint, origin, normal, world);
        return true;
    }
    double toPlane[3];
    vtkMath::Subtract(origin, nearPoint, toPlane);
    // Near z 10, far z -10 and a plane at z 4 with normal (0, 0, 1) give t = -6 / -20 = 0.3, and
    // 10 + 0.3 * -20 = 4. t isn't limited to 0..1, so a plane outside the clipping range is still
    // hit.
    const double t = vtkMath::Dot(normal, toPlane) / along;
    for (int k = 0; k < 3; ++k)
        world[k] = nearPoint[k] + t * ray[k];
    return true;
}

bool zelSlicePointPlacer::onSlice(vtkRenderer *renderer, const double display[2], double world[3])
{
    vtkRenderWindow *window = renderer ? renderer->GetRenderWindow() : nullptr;
    return onSlice(window ? window->GetInteractor() : nullptr, renderer, display, world);
}

int zelSlicePointPlacer::ComputeWorldPosition(vtkRenderer *ren, double displayPos[2], double worldPos[3],
                                              double worldOrient[9])
{
    // Kept apart from worldPos, which the wrapped placer may fill with its own position before the
    // slice point replaces it.
    double onPlane[3];
    if (!onSlice(ren, displayPos, onPlane))
        return wrapped->ComputeWorldPosition(ren, displayPos, worldPos, worldOrient);
    // The wrapped placer still gives the orientation.
    if (!wrapped->ComputeWorldPosition(ren, displayPos, worldPos, worldOrient))
        return 0;
    for (int k = 0; k < 3; ++k)
        worldPos[k] = onPlane[k];
    return 1;
}

int zelSlicePointPlacer::ComputeWorldPosition(vtkRenderer *ren, double displayPos[2], double refWorldPos[3],
                                              double worldPos[3], double worldOrient[9])
{
    return wrapped->ComputeWorldPosition(ren, displayPos, refWorldPos, worldPos, worldOrient);
}

int zelSlicePointPlacer::ValidateWorldPosition(double worldPos[3]) { return wrapped->ValidateWorldPosition(worldPos); }

int zelSlicePointPlacer::ValidateWorldPosition(double worldPos[3], double worldOrient[9])
{
    return wrapped->ValidateWorldPosition(worldPos, worldOrient);
}

int zelSlicePointPlacer::ValidateDisplayPosition(vtkRenderer *ren, double displayPos[2])
{
    return wrapped->ValidateDisplayPosition(ren, displayPos);
}

int zelSlicePointPlacer::UpdateWorldPosition(vtkRenderer *ren, double worldPos[3], double worldOrient[9])
{
    return wrapped->UpdateWorldPosition(ren, worldPos, worldOrient);
}

int zelSlicePointPlacer::UpdateNodeWorldPosition(double worldPos[3], vtkIdType nodePointId)
{
    return wrapped->UpdateNodeWorldPosition(worldPos, nodePointId);
}

int zelSlicePointPlacer::UpdateInternalState() { return wrapped->UpdateInternalState(); }

} // namespace TVX
