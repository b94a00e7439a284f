/*
 * Draws three coloured lines along +X, +Y and +Z from one unit line: three actors share its
 * mapper, and each turns, scales and places it for its own axis. axisScale and position are plain
 * public fields, so a value written to them shows only after UpdateAxes(), and lines that were
 * centred need CenterAxes() again after a new axisScale. SetPosition() moves the lines at once and
 * keeps their centring.
 */
#include "views/zelaxes3d.h"

#include <vtkActor.h>
#include <vtkLineSource.h>
#include <vtkObjectFactory.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

namespace TVX {

vtkStandardNewMacro(zelAxes3D);

zelAxes3D::zelAxes3D()
    : lineSource(vtkSmartPointer<vtkLineSource>::New()),
      xAxisActor(vtkSmartPointer<vtkActor>::New()),
      yAxisActor(vtkSmartPointer<vtkActor>::New()),
      zAxisActor(vtkSmartPointer<vtkActor>::New()),
      lineMapper(vtkSmartPointer<vtkPolyDataMapper>::New())
{
    lineSource->SetPoint1(0, 0, 0);
    lineSource->SetPoint2(0, 1, 0);
    lineMapper->SetInputConnection(lineSource->GetOutputPort());
    xAxisActor->GetProperty()->SetColor(0.8, 0.2, 0);
    yAxisActor->GetProperty()->SetColor(0, 0.8, 0.2);
    zAxisActor->GetProperty()->SetColor(0, 0.2, 0.8);
    for (vtkActor *a : {xAxisActor.Get(), yAxisActor.Get(), zAxisActor.Get()})
        a->SetMapper(lineMapper);
    lineSource->Update();
    UpdateAxes();
}

zelAxes3D::~zelAxes3D() = default;

void zelAxes3D::UpdateAxes()
{
    // The source line points along +Y: -90 degrees about Z turns it to +X, and 90 degrees about X
    // turns it to +Z.
    xAxisActor->SetOrientation(0, 0, -90);
    yAxisActor->SetOrientation(0, 0, 0);
    zAxisActor->SetOrientation(90, 0, 0);
    vtkActor *actors[3] = {xAxisActor, yAxisActor, zAxisActor};
    for (int i = 0; i < 3; ++i) {
        actors[i]->SetScale(axisScale[i]);
        actors[i]->SetPosition(position);
    }
}

void zelAxes3D::CenterAxes()
{
    vtkActor *actors[3] = {xAxisActor, yAxisActor, zAxisActor};
    for (int i = 0; i < 3; ++i) {
        double shift[3] = {0, 0, 0};
        shift[i] = -axisScale[i] / 2;
        // A user transform acts after the actor's own scale, turn and position, so the shift is in
        // world units: with axisScale 10 and position 5, the x line from 5 to 15 moves to 0 to 10.
        // Each call installs a new transform, so repeated calls do not add up.
        auto t = vtkSmartPointer<vtkTransform>::New();
        t->Translate(shift);
        actors[i]->SetUserTransform(t);
    }
}

void zelAxes3D::SetPosition(const double p[3])
{
    for (int i = 0; i < 3; ++i)
        position[i] = p[i];
    for (vtkActor *a : {xAxisActor.Get(), yAxisActor.Get(), zAxisActor.Get()})
        a->SetPosition(position);
}

void zelAxes3D::SetVisible(vtkRenderer *renderer, bool visible)
{
    if (!renderer)
        return;
    for (vtkActor *a : {xAxisActor.Get(), yAxisActor.Get(), zAxisActor.Get()}) {
        if (visible) {
            // The renderer ignores an actor it already holds, so showing the lines twice adds
            // nothing.
            renderer->AddActor(a);
            a->VisibilityOn();
        } else {
            a->VisibilityOff();
            renderer->RemoveActor(a);
        }
    }
}

void zelAxes3D::SetLineWidth(double width)
{
    for (vtkActor *a : {xAxisActor.Get(), yAxisActor.Get(), zAxisActor.Get()})
        a->GetProperty()->SetLineWidth(static_cast<float>(width));
}

} // namespace TVX
