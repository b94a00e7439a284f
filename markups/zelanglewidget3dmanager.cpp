/*
 * Runs the angle markup's widget in one view and its callback, from the first click or a stored
 * set of points to the finished angle. During clicks VTK's add-point action fires PlacePoint, the
 * callback writes the picked position into the current handle, and the third point ends the
 * placement through the manager. The vertex needs an extra step, because VTK overwrites it after
 * the event; centrePlaced and placedCentre carry its position across that call. Point arrays run
 * point 1, point 2, centre, while handle numbers run point 1, centre, point 2.
 */
#include "markups/zelanglewidget3dmanager.h"

#include <vtkFollower.h>
#include <vtkHandleRepresentation.h>
#include <vtkObjectFactory.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>

namespace TVX {

vtkStandardNewMacro(zelAngleWidget3D);
vtkStandardNewMacro(zelAngleWidget3DManagerCallback);

namespace {
// Both formats take the angle in degrees, left-aligned in seven columns with one decimal, so 90
// prints as "90.0" and three spaces.
constexpr const char *kValueFormat = ": %-#7.1lf";
constexpr const char *kShownFormat = " :%-#7.1lf";
} // namespace

// Order matters: id and label are stored before showLabelWithId() reads them, and the handle
// prototype is set before the three point handles are instantiated from it.
void zelAngleWidget3D::setUp(int id_, const std::string &label_, vtkRenderWindowInteractor *interactor)
{
    label = label_;
    id = id_;
    selected = 1;
    const double handleColor[3] = {0.924, 0.36, 0.348};
    setUpHandles(handleColor);

    angleRepresentation = vtkSmartPointer<zelAngleRepresentation3D>::New();
    angleRepresentation->SetHandleRepresentation(handleRepresentation);
    angleRepresentation->InstantiateHandleRepresentation();
    showLabelWithId();
    angleRepresentation->GetTextActor()->GetProperty()->SetColor(0.87, 0.5, 0.17);
    angleRepresentation->GetRay1()->GetProperty()->SetColor(0.87, 0.5, 0.17);
    angleRepresentation->GetRay2()->GetProperty()->SetColor(0.87, 0.5, 0.17);
    angleRepresentation->GetArc()->GetProperty()->SetColor(0.87, 0.5, 0.17);
    // The arc stays hidden while there is no complete angle; CompletePlacement() shows it for a
    // placed markup.
    angleRepresentation->ArcVisibilityOff();

    attach(interactor);
    SetRepresentation(angleRepresentation);
    // Replaces VTK's own callback for the left press, so that addPointAction can wrap it.
    CallbackMapper->SetCallbackMethod(vtkCommand::LeftButtonPressEvent, vtkWidgetEvent::AddPoint, this,
                                      addPointAction);
}

void zelAngleWidget3D::addPointAction(vtkAbstractWidget *w)
{
    auto *self = static_cast<zelAngleWidget3D *>(w);
    // Read before the call below, which moves CurrentHandle on to the next point.
    const bool vertex = self->WidgetState == Define && self->CurrentHandle == 1;
    // Clears the flag, so that only a position set during this very click can be restored.
    self->centrePlaced = false;
    AddPointAction(w);
    // VTK fires PlacePoint for the vertex before it sets the vertex from the
    // click's display position at the focal depth.
    if (vertex && self->centrePlaced)
        self->angleRepresentation->SetCenterWorldPosition(self->placedCentre);
    self->centrePlaced = false;
}

// The caller receives the reference from New() and has to release it.
zelAngleWidget3D *zelAngleWidget3D::NewForClicks(int id, const std::string &label,
                                                 vtkRenderWindowInteractor *interactor)
{
    zelAngleWidget3D *w = New();
    w->setUp(id, label, interactor);
    return w;
}

// Takes the points in the order point 1, point 2, centre. They are written last, after the
// placement is completed, and without an interactor the widget stays disabled but still holds
// them.
zelAngleWidget3D *zelAngleWidget3D::NewPlaced(int id, const std::string &label,
                                              const std::array<std::array<double, 3>, 3> &points,
                                              vtkRenderWindowInteractor *interactor, bool render)
{
    zelAngleWidget3D *w = NewForClicks(id, label, interactor);
    if (interactor)
        w->SetEnabled(1);
    w->CompletePlacement();
    const double p[3][3] = {{points[0][0], points[0][1], points[0][2]},
                            {points[1][0], points[1][1], points[1][2]},
                            {points[2][0], points[2][1], points[2][2]}};
    w->writePoints(p);
    // A widget with a parent is not rendered from here, nor is one whose interactor has no window.
    if (render && !w->Parent && interactor && interactor->GetRenderWindow())
        w->Render();
    return w;
}

void zelAngleWidget3D::CompletePlacement()
{
    completeWith({Point1Widget, Point2Widget, CenterWidget});
    if (!WidgetRep)
        return;
    angleRepresentation->Ray1VisibilityOn();
    angleRepresentation->Ray2VisibilityOn();
    angleRepresentation->ArcVisibilityOn();
    angleRepresentation->VisibilityOn();
    abortEvent();
}

// The empty format makes the representation build an empty text, so the label vanishes while rays
// and arc stay.
void zelAngleWidget3D::SetLabelVisibility(bool on)
{
    setLabelFormat(on ? markupLabelFormatPart(label) + kShownFormat : std::string());
}

void zelAngleWidget3D::showLabelWithId()
{
    setLabelFormat(std::to_string(id) + " " + markupLabelFormatPart(label) + kValueFormat);
}

// Modifying the handle makes the representation's stale() true. The text itself changes at the
// next build, so labelText() gives the old one until then.
void zelAngleWidget3D::setLabelFormat(const std::string &format)
{
    angleRepresentation->SetLabelFormat(format.c_str());
    // The representation rebuilds its text only when a handle changed.
    if (vtkHandleRepresentation *handle = angleRepresentation->GetPoint1Representation())
        handle->Modified();
}

std::string zelAngleWidget3D::labelFormat() const
{
    const char *format = angleRepresentation->GetLabelFormat();
    return format ? format : "";
}

// The centre comes third here although it is clicked second. A missing representation is created
// first, so false means one that is not an angle representation.
bool zelAngleWidget3D::readPoints(double points[][3])
{
    if (!WidgetRep)
        CreateDefaultRepresentation();
    auto *rep = vtkAngleRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return false;
    rep->GetPoint1WorldPosition(points[0]);
    rep->GetPoint2WorldPosition(points[1]);
    rep->GetCenterWorldPosition(points[2]);
    return true;
}

void zelAngleWidget3D::writePoints(const double points[][3])
{
    if (!WidgetRep)
        CreateDefaultRepresentation();
    auto *rep = vtkAngleRepresentation3D::SafeDownCast(WidgetRep);
    if (!rep)
        return;
    // The setters take non-const arrays, hence the copy.
    double p[3][3] = {{points[0][0], points[0][1], points[0][2]},
                      {points[1][0], points[1][1], points[1][2]},
                      {points[2][0], points[2][1], points[2][2]}};
    rep->SetPoint1WorldPosition(p[0]);
    rep->SetPoint2WorldPosition(p[1]);
    rep->SetCenterWorldPosition(p[2]);
}

// Uses handle numbers, not array indices: number 1 is the centre, which readPoints() stores at
// index 2. A CurrentHandle outside 0 to 2 leaves the zeros.
void zelAngleWidget3D::handlePosition(double p[3]) const
{
    p[0] = p[1] = p[2] = 0;
    auto *rep = vtkAngleRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return;
    switch (CurrentHandle) {
    case 0: rep->GetPoint1WorldPosition(p); break;
    case 1: rep->GetCenterWorldPosition(p); break;
    case 2: rep->GetPoint2WorldPosition(p); break;
    default: break;
    }
}

void zelAngleWidget3D::setHandlePosition(int handle, const double p[3])
{
    auto *rep = vtkAngleRepresentation3D::SafeDownCast(WidgetRep);
    if (!rep)
        return;
    double q[3] = {p[0], p[1], p[2]};
    switch (handle) {
    case 0: rep->SetPoint1WorldPosition(q); break;
    case 1: rep->SetCenterWorldPosition(q); break;
    case 2: rep->SetPoint2WorldPosition(q); break;
    default: break;
    }
    // Only the vertex of an angle still being defined is remembered; addPointAction puts it back
    // once VTK's action has returned.
    if (handle == 1 && WidgetState == Define) {
        centrePlaced = true;
        // Keeps what the representation now holds rather than `p`, so the later restore repeats
        // the accepted position.
        rep->GetCenterWorldPosition(placedCentre);
    }
}

// The static_casts in the overrides below hold only for callers that pass this test.
bool zelAngleWidget3DManagerCallback::accepts(vtkObject *caller) const
{
    return zelAngleWidget3D::SafeDownCast(caller) != nullptr;
}

void zelAngleWidget3DManagerCallback::handlePosition(vtkObject *caller, double p[3]) const
{
    static_cast<zelAngleWidget3D *>(caller)->handlePosition(p);
}

void zelAngleWidget3DManagerCallback::syncCaller(vtkObject *caller)
{
    static_cast<zelAngleWidget3DManager *>(manager)->syncGroup(static_cast<zelAngleWidget3D *>(caller));
}

// Called for handle 0, then 1, then 2. Without a picked position the handle stays where VTK has it
// and `p` keeps the value passed in; handles 0 and 1 end here, and handle 2 finishes the markup.
void zelAngleWidget3DManagerCallback::placePoint(vtkObject *caller, int handle, MarkupHost *host, double p[3])
{
    auto *widget = static_cast<zelAngleWidget3D *>(caller);
    auto *angles = static_cast<zelAngleWidget3DManager *>(manager);
    double picked[3];
    if (clickPosition(widget, picked)) {
        widget->setHandlePosition(handle, picked);
        // Reads the position back, so `p` reports where the handle really is.
        widget->handlePosition(p);
    }
    if (handle != 2)
        return;
    angles->finishPlacement(widget, host, p);
}

} // namespace TVX
