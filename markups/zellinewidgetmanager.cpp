/*
 * Draws a two-point line with a distance label on a VTK line widget; both ends are known at
 * creation, so there is no click placement. setUp builds the representation, enables the widget,
 * silences the middle and right buttons and hooks followPointer to the widget's own events.
 * Dragging the line's body then works from the positions stored at the press, with pointerWorld
 * turning the mouse position into world coordinates. The callback reports the position of the
 * grabbed part and passes changed widgets to the manager's syncGroup.
 */
#include "markups/zellinewidgetmanager.h"

#include <vtkCallbackCommand.h>
#include <vtkHandleWidget.h>
#include <vtkObjectFactory.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>

namespace TVX {

vtkStandardNewMacro(zelLineWidget);
vtkStandardNewMacro(zelLineWidgetManagerCallback);

namespace {
// Left-aligned in seven columns with two decimals: 12.5 gives "12.50".
constexpr const char *kValueFormat = ": %-#7.2lf mm";
} // namespace

void zelLineWidget::setUp(int id_, const std::string &label_, const double p1[3], const double p2[3],
                          vtkRenderWindowInteractor *interactor)
{
    label = label_;
    id = id_;
    selected = 1;

    lineRepresentation = vtkSmartPointer<vtkLineRepresentation>::New();
    // The cast only satisfies VTK's non-const parameter; the point is read, not changed.
    lineRepresentation->SetPoint1WorldPosition(const_cast<double *>(p1));
    lineRepresentation->SetPoint2WorldPosition(const_cast<double *>(p2));
    lineRepresentation->GetEndPointProperty()->SetColor(0, 0.9, 0.9);
    lineRepresentation->GetEndPoint2Property()->SetColor(0, 0.9, 0.9);
    lineRepresentation->GetSelectedEndPointProperty()->SetColor(1, 1, 0);
    lineRepresentation->GetSelectedEndPoint2Property()->SetColor(1, 1, 0);
    lineRepresentation->GetLineProperty()->SetColor(0.286, 0.92, 0.9);
    lineRepresentation->GetLineProperty()->SetLineWidth(1.0);
    lineRepresentation->GetSelectedLineProperty()->SetLineWidth(1.0);

    lineRepresentation->DistanceAnnotationVisibilityOn();
    // Needs id, label and lineRepresentation, all set above.
    showLabelWithId();
    lineRepresentation->SetDistanceAnnotationScale(2, 2, 2);
    lineRepresentation->GetDistanceAnnotationProperty()->SetColor(0.286, 0.92, 0.9);

    lineRepresentation->SetTolerance(1);
    lineRepresentation->SetHandleSize(4.0);
    // Hidden and of size zero, yet still in use: its position gives pointerWorld the depth and
    // followPointer the start of a drag.
    vtkPointHandleRepresentation3D *middle = lineRepresentation->GetLineHandleRepresentation();
    middle->SetHandleSize(0);
    middle->SetTolerance(1);
    middle->VisibilityOff();

    SetRepresentation(lineRepresentation);
    SetInteractor(interactor);
    // Enabling comes after representation and interactor because VTK needs both; without an
    // interactor the line is built but stays off.
    if (interactor)
        SetEnabled(1);

    // Only the left button moves a line.
    CallbackMapper->SetCallbackMethod(vtkCommand::MiddleButtonPressEvent, vtkWidgetEvent::Translate, this,
                                      ignoreAction);
    // The releases are mapped along with the presses, so that neither half of a click has an
    // effect.
    CallbackMapper->SetCallbackMethod(vtkCommand::MiddleButtonReleaseEvent, vtkWidgetEvent::EndTranslate, this,
                                      ignoreAction);
    CallbackMapper->SetCallbackMethod(vtkCommand::RightButtonPressEvent, vtkWidgetEvent::Scale, this, ignoreAction);
    CallbackMapper->SetCallbackMethod(vtkCommand::RightButtonReleaseEvent, vtkWidgetEvent::EndScale, this,
                                      ignoreAction);

    // While event processing is off for LineHandle, followPointer returns at once; while it is off
    // for Point1Widget, marksDrag answers false.
    LineHandle->SetProcessEvents(0);
    Point1Widget->SetProcessEvents(0);
    Point2Widget->SetProcessEvents(0);
    lineRepresentation->GetPoint1Representation()->SetHandleSize(1.0);
    lineRepresentation->GetPoint2Representation()->SetHandleSize(1.0);

    pointerCallback = vtkSmartPointer<vtkCallbackCommand>::New();
    // A raw pointer that holds no reference. The command observes the very widget it points to.
    pointerCallback->SetClientData(this);
    pointerCallback->SetCallback(followPointer);
    // Observed on the widget, not the interactor: VTK's line widget sends these events on from
    // itself for its handle widgets.
    AddObserver(vtkCommand::LeftButtonPressEvent, pointerCallback);
    AddObserver(vtkCommand::MouseMoveEvent, pointerCallback);
}

bool zelLineWidget::pointerWorld(double world[3])
{
    vtkRenderer *renderer = CurrentRenderer;
    if (!renderer || !Interactor)
        return false;
    // At the depth of the middle handle.
    double handle[3];
    // A mouse position has no depth, so that of the middle handle is borrowed and the drag stays
    // at its distance from the camera.
    lineRepresentation->GetLineHandleRepresentation()->GetWorldPosition(handle);
    renderer->SetWorldPoint(handle[0], handle[1], handle[2], 1);
    renderer->WorldToDisplay();
    const double depth = renderer->GetDisplayPoint()[2];
    renderer->SetDisplayPoint(Interactor->GetEventPosition()[0], Interactor->GetEventPosition()[1], depth);
    renderer->DisplayToWorld();
    const double *w = renderer->GetWorldPoint();
    // The result is homogeneous and must be divided by its fourth value: (20, 40, 60, 2) means
    // (10, 20, 30). A zero there has no world position, and world is left untouched.
    if (w[3] == 0)
        return false;
    for (int k = 0; k < 3; ++k)
        world[k] = w[k] / w[3];
    return true;
}

void zelLineWidget::followPointer(vtkObject *, unsigned long event, void *clientData, void *)
{
    auto *self = static_cast<zelLineWidget *>(clientData);
    // Acts only while the line's body is held; the end points are left to other handling.
    if (self->WidgetState != Active || !self->LineHandle->GetProcessEvents() ||
        self->lineRepresentation->GetInteractionState() != vtkLineRepresentation::OnLine)
        return;
    vtkPointHandleRepresentation3D *middle = self->lineRepresentation->GetLineHandleRepresentation();
    double world[3];
    if (event == vtkCommand::LeftButtonPressEvent) {
        // Press and start positions are kept for the whole drag, and later moves are measured from
        // them.
        middle->GetWorldPosition(self->handleStart);
        self->pointerWorld(self->pressWorld);
        return;
    }
    if (!self->pointerWorld(world))
        return;
    double moved[3];
    // Start plus total pointer travel, so rounding does not add up from move to move. With start
    // 10, press at 4 and pointer at 7 the handle goes to 13.
    for (int k = 0; k < 3; ++k)
        moved[k] = self->handleStart[k] + world[k] - self->pressWorld[k];
    middle->SetWorldPosition(moved);
}

// The last argument, a render flag in the other markups, has no effect here. The caller receives
// the reference from New.
zelLineWidget *zelLineWidget::NewPlaced(int id, const std::string &label,
                                        const std::array<std::array<double, 3>, 2> &points,
                                        vtkRenderWindowInteractor *interactor, bool)
{
    zelLineWidget *w = New();
    w->setUp(id, label, points[0].data(), points[1].data(), interactor);
    return w;
}

// Switches the annotation itself and leaves its format alone, so the text is intact when shown
// again.
void zelLineWidget::SetLabelVisibility(bool on) { lineRepresentation->SetDistanceAnnotationVisibility(on ? 1 : 0); }

void zelLineWidget::showLabelWithId()
{
    // With id 4, label "L" and a length of 12.5 the view shows "4 L: 12.50   mm".
    lineRepresentation->SetDistanceAnnotationFormat(
        (std::to_string(id) + " " + markupLabelFormatPart(label) + kValueFormat).c_str());
}

std::string zelLineWidget::labelFormat() const
{
    // VTK may hold no format; a std::string cannot be built from null.
    const char *format = lineRepresentation->GetDistanceAnnotationFormat();
    return format ? format : "";
}

bool zelLineWidget::distanceAnnotationVisible()
{
    auto *rep = vtkLineRepresentation::SafeDownCast(WidgetRep);
    return rep && rep->GetDistanceAnnotationVisibility();
}

bool zelLineWidget::readPoints(double points[][3])
{
    // A missing representation is replaced by VTK's default before reading; false means it is of
    // another type and the points are untouched.
    if (!WidgetRep)
        CreateDefaultRepresentation();
    auto *rep = vtkLineRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return false;
    rep->GetPoint1WorldPosition(points[0]);
    rep->GetPoint2WorldPosition(points[1]);
    return true;
}

void zelLineWidget::writePoints(const double points[][3])
{
    if (!WidgetRep)
        CreateDefaultRepresentation();
    auto *rep = vtkLineRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return;
    // VTK's setters take non-const pointers, hence the copy.
    double p[2][3] = {{points[0][0], points[0][1], points[0][2]}, {points[1][0], points[1][1], points[1][2]}};
    rep->SetPoint1WorldPosition(p[0]);
    rep->SetPoint2WorldPosition(p[1]);
}

void zelLineWidget::handlePosition(double p[3]) const
{
    // The origin is the answer for states not listed below and for a representation of another
    // type.
    p[0] = p[1] = p[2] = 0;
    auto *rep = vtkLineRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return;
    double a[3], b[3];
    switch (rep->GetInteractionState()) {
    // The translating states are those of an end point too.
    case vtkLineRepresentation::OnP1:
    case vtkLineRepresentation::TranslatingP1: rep->GetPoint1WorldPosition(p); break;
    case vtkLineRepresentation::OnP2:
    case vtkLineRepresentation::TranslatingP2: rep->GetPoint2WorldPosition(p); break;
    // The whole line is held, so its midpoint stands for it: ends (0, 0, 0) and (10, 4, 2) give
    // (5, 2, 1).
    case vtkLineRepresentation::OnLine:
        rep->GetPoint1WorldPosition(a);
        rep->GetPoint2WorldPosition(b);
        for (int k = 0; k < 3; ++k)
            p[k] = (a[k] + b[k]) / 2;
        break;
    default: break;
    }
}

// Asks the first end only; setUp switches both ends off together.
bool zelLineWidget::endPointsProcessEvents() const { return Point1Widget && Point1Widget->GetProcessEvents(); }

bool zelLineWidgetManagerCallback::accepts(vtkObject *caller) const
{
    return zelLineWidget::SafeDownCast(caller) != nullptr;
}

void zelLineWidgetManagerCallback::handlePosition(vtkObject *caller, double p[3]) const
{
    // Relies on accepts having approved the caller, since the cast does not check.
    static_cast<zelLineWidget *>(caller)->handlePosition(p);
}

void zelLineWidgetManagerCallback::syncCaller(vtkObject *caller)
{
    // The caller is the source whose state the rest of its group is to follow.
    static_cast<zelLineWidgetManager *>(manager)->syncGroup(static_cast<zelLineWidget *>(caller));
}

bool zelLineWidgetManagerCallback::marksDrag(vtkObject *caller) const
{
    return static_cast<zelLineWidget *>(caller)->endPointsProcessEvents();
}

} // namespace TVX
