/*
 * Builds three square wireframe planes centred on the origin, one across each axis, and switches
 * them on and off in a renderer as a group. The constructor wires source, mapper and actor for
 * each plane and leaves the actors hidden and in no renderer. Showing or hiding then changes both
 * the renderer's prop list and the actor's own visibility flag, which is what the visibility query
 * reads.
 */
#include "data/zelaxesplanes.h"

#include <vtkActor.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace TVX {

namespace {

void buildPlane(vtkPlaneSource *source, vtkPolyDataMapper *mapper, vtkActor *actor, const double origin[3],
                const double p1[3], const double p2[3], const double normal[3], const double color[3])
{
    // One cell per plane, so the wireframe draws just the four border edges.
    source->SetResolution(1, 1);
    source->SetOrigin(origin[0], origin[1], origin[2]);
    source->SetPoint1(p1[0], p1[1], p1[2]);
    source->SetPoint2(p2[0], p2[1], p2[2]);
    // Normal last: it turns the plane in place (the X points alone face -x).
    source->SetNormal(normal[0], normal[1], normal[2]);
    mapper->SetInputConnection(source->GetOutputPort());
    actor->SetMapper(mapper);
    vtkProperty *p = actor->GetProperty();
    p->SetRepresentationToWireframe();
    p->SetColor(color[0], color[1], color[2]);
    p->LightingOff();
    actor->VisibilityOff();
}

} // namespace

zelAxesPlanes::zelAxesPlanes()
    : xPlaneMapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      yPlaneMapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      zPlaneMapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      xPlaneSource(vtkSmartPointer<vtkPlaneSource>::New()),
      yPlaneSource(vtkSmartPointer<vtkPlaneSource>::New()),
      zPlaneSource(vtkSmartPointer<vtkPlaneSource>::New()),
      xPlaneActor(vtkSmartPointer<vtkActor>::New()),
      yPlaneActor(vtkSmartPointer<vtkActor>::New()),
      zPlaneActor(vtkSmartPointer<vtkActor>::New())
{
    // Each plane is a corner and the ends of its two edges. For y, the edges (200, 0, 0) and (0,
    // 0, -200) have a cross product along +y, so the normal passed in already matches.
    const double xo[3] = {0, -100, -100}, x1[3] = {0, -100, 100}, x2[3] = {0, 100, -100}, xn[3] = {1, 0, 0};
    const double yo[3] = {-100, 0, 100}, y1[3] = {100, 0, 100}, y2[3] = {-100, 0, -100}, yn[3] = {0, 1, 0};
    const double zo[3] = {-100, -100, 0}, z1[3] = {100, -100, 0}, z2[3] = {-100, 100, 0}, zn[3] = {0, 0, 1};
    const double xc[3] = {0.8, 0.2, 0}, yc[3] = {0, 0.8, 0.2}, zc[3] = {0, 0.2, 0.8};
    buildPlane(xPlaneSource, xPlaneMapper, xPlaneActor, xo, x1, x2, xn, xc);
    buildPlane(yPlaneSource, yPlaneMapper, yPlaneActor, yo, y1, y2, yn, yc);
    buildPlane(zPlaneSource, zPlaneMapper, zPlaneActor, zo, z1, z2, zn, zc);
}

zelAxesPlanes::~zelAxesPlanes() = default;

void zelAxesPlanes::setVisible(vtkRenderer *renderer, int visible)
{
    if (!renderer || (visible != 0 && visible != 1))
        return;
    // The flag belongs to the actor, not the renderer: hiding through a second renderer also
    // blanks the planes in the first, though they stay in its prop list.
    for (vtkActor *a : {xPlaneActor.Get(), yPlaneActor.Get(), zPlaneActor.Get()}) {
        if (visible) {
            if (!renderer->HasViewProp(a))
                renderer->AddActor(a);
            a->VisibilityOn();
        } else {
            if (renderer->HasViewProp(a))
                renderer->RemoveActor(a);
            a->VisibilityOff();
        }
    }
}

bool zelAxesPlanes::isAnyVisible() const
{
    return xPlaneActor->GetVisibility() || yPlaneActor->GetVisibility() || zPlaneActor->GetVisibility();
}

} // namespace TVX
