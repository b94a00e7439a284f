/*
 * Draws a two-point ruler on VTK's distance widget, one copy per view, and ties the copies to
 * their manager. NewForClicks only configures a widget, while NewPlaced also enables it, forces
 * the finished state and writes both ends. During click placement the callback's placePoint moves
 * each end to the picked position, and after the second click it passes the ruler to
 * finishPlacement. Later changes are read through handlePosition and handed to the group by
 * syncCaller.
 */
#include "markups/zeldistancewidget3dmanager.h"

#include <vtkObjectFactory.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>

namespace TVX {

vtkStandardNewMacro(zelDistanceWidget3D);
vtkStandardNewMacro(zelDistanceWidget3DManagerCallback);

namespace {
// Left-aligned in six columns with three significant digits, trailing zeros kept: 12 gives "12.0",
// while 1234.5 switches to "1.23e+03".
constexpr const char *kValueFormat = ": %-#6.3g mm";
constexpr const char *kShownFormat = " :%-#6.3g mm";
} // namespace

void zelDistanceWidget3D::setUp(int id_, const std::string &label_, vtkRenderWindowInteractor *interactor)
{
    label = label_;
    id = id_;
    selected = 1;
    const double handleColor[3] = {0.924, 0.36, 0.348};
    setUpHandles(handleColor);

    distanceRepresentation = vtkSmartPointer<vtkDistanceRepresentation3D>::New();
    // The handle prototype has to be in place first, because VTK makes the handles of both ends
    // from it in the next call.
    distanceRepresentation->SetHandleRepresentation(handleRepresentation);
    distanceRepresentation->InstantiateHandleRepresentation();
    // Reads id and label and writes to distanceRepresentation, so all three must be set by now.
    showLabelWithId();
    distanceRepresentation->GetLineProperty()->SetColor(0.924, 0.26, 0.248);
    distanceRepresentation->GetLabelProperty()->SetColor(0.924, 0.26, 0.248);
    distanceRepresentation->GetGlyphActor()->GetProperty()->SetColor(0.924, 0.26, 0.248);
    distanceRepresentation->SetGlyphScale(2.5);
    distanceRepresentation->RulerModeOn();
    // At one tick per 10 units this cap is reached at a length of 5000 units.
    distanceRepresentation->SetMaximumNumberOfRulerTicks(500);
    distanceRepresentation->SetRulerDistance(10.0);

    attach(interactor);
    SetRepresentation(distanceRepresentation);
}

zelDistanceWidget3D *zelDistanceWidget3D::NewForClicks(int id, const std::string &label,
                                                       vtkRenderWindowInteractor *interactor)
{
    zelDistanceWidget3D *w = New();
    w->setUp(id, label, interactor);
    return w;
}

zelDistanceWidget3D *zelDistanceWidget3D::NewPlaced(int id, const std::string &label,
                                                    const std::array<std::array<double, 3>, 2> &points,
                                                    vtkRenderWindowInteractor *interactor, bool render)
{
    // The reference from New passes on to the caller, who has to release it.
    zelDistanceWidget3D *w = NewForClicks(id, label, interactor);
    if (interactor)
        w->SetEnabled(1);
    // Comes after enabling, since VTK keeps a distance widget hidden until its first click and
    // this makes it visible.
    w->CompletePlacement();
    const double p[2][3] = {{points[0][0], points[0][1], points[0][2]},
                            {points[1][0], points[1][1], points[1][2]}};
    w->writePoints(p);
    // A widget with a parent leaves rendering to that parent.
    if (render && !w->Parent && interactor && interactor->GetRenderWindow())
        w->Render();
    return w;
}

void zelDistanceWidget3D::CompletePlacement()
{
    completeWith({Point1Widget, Point2Widget});
    if (!WidgetRep)
        return;
    distanceRepresentation->VisibilityOn();
    abortEvent();
}

void zelDistanceWidget3D::SetLabelVisibility(bool on)
{
    // Hiding works through an empty format, not through an actor switch, so a later
    // showLabelWithId brings the text back.
    distanceRepresentation->SetLabelFormat(on ? (markupLabelFormatPart(label) + kShownFormat).c_str() : "");
}

void zelDistanceWidget3D::showLabelWithId()
{
    // With id 3, label "Ruler" and a length of 12 the view shows "3 Ruler: 12.0   mm".
    distanceRepresentation->SetLabelFormat(
        (std::to_string(id) + " " + markupLabelFormatPart(label) + kValueFormat).c_str());
}

std::string zelDistanceWidget3D::labelFormat() const
{
    const char *format = distanceRepresentation->GetLabelFormat();
    return format ? format : "";
}

bool zelDistanceWidget3D::readPoints(double points[][3])
{
    // Without a representation VTK's default one is created and read; on false the points are left
    // untouched.
    if (!WidgetRep)
        CreateDefaultRepresentation();
    auto *rep = vtkDistanceRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return false;
    rep->GetPoint1WorldPosition(points[0]);
    rep->GetPoint2WorldPosition(points[1]);
    return true;
}

void zelDistanceWidget3D::writePoints(const double points[][3])
{
    if (!WidgetRep)
        CreateDefaultRepresentation();
    auto *rep = vtkDistanceRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return;
    // Copied because VTK's setters take non-const pointers.
    double p[2][3] = {{points[0][0], points[0][1], points[0][2]}, {points[1][0], points[1][1], points[1][2]}};
    rep->SetPoint1WorldPosition(p[0]);
    rep->SetPoint2WorldPosition(p[1]);
}

void zelDistanceWidget3D::handlePosition(double p[3]) const
{
    // Any CurrentHandle other than 0 or 1, or a foreign representation, leaves the origin as the
    // answer.
    p[0] = p[1] = p[2] = 0;
    auto *rep = vtkDistanceRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return;
    const bool defining = WidgetState == Define;
    const int end1 = defining ? 1 : 0;
    const int end2 = defining ? 0 : 1;
    if (CurrentHandle == end1)
        rep->GetPoint1WorldPosition(p);
    else if (CurrentHandle == end2)
        rep->GetPoint2WorldPosition(p);
}

bool zelDistanceWidget3DManagerCallback::accepts(vtkObject *caller) const
{
    return zelDistanceWidget3D::SafeDownCast(caller) != nullptr;
}

void zelDistanceWidget3DManagerCallback::handlePosition(vtkObject *caller, double p[3]) const
{
    // The cast checks nothing, so the caller must be one that accepts approves.
    static_cast<zelDistanceWidget3D *>(caller)->handlePosition(p);
}

void zelDistanceWidget3DManagerCallback::syncCaller(vtkObject *caller)
{
    static_cast<zelDistanceWidget3DManager *>(manager)->syncGroup(static_cast<zelDistanceWidget3D *>(caller));
}

void zelDistanceWidget3DManagerCallback::placePoint(vtkObject *caller, int handle, MarkupHost *host, double p[3])
{
    auto *widget = static_cast<zelDistanceWidget3D *>(caller);
    auto *rulers = static_cast<zelDistanceWidget3DManager *>(manager);
    double picked[3];
    const bool hit = clickPosition(widget, picked);
    if (handle == 0 && hit) {
        widget->distanceRepresentation->SetPoint1WorldPosition(picked);
        // Read back so that p holds the position the representation really took.
        widget->distanceRepresentation->GetPoint1WorldPosition(p);
        return;
    }
    // A first click that hit nothing ends here too, with p unchanged.
    if (handle != 1)
        return;
    if (hit) {
        widget->distanceRepresentation->SetPoint2WorldPosition(picked);
        widget->distanceRepresentation->GetPoint2WorldPosition(p);
    }
    // Runs even when the second click hit nothing; p then keeps the caller's value.
    rulers->finishPlacement(widget, host, p);
}

} // namespace TVX
