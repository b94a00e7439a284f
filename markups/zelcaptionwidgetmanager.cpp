/*
 * Shows the indicator's caption box and takes it from waiting for a click to being dragged.
 * dragMode decides what a left press does: at 0 it fires PlacePoint, at 1 it moves the box. On
 * PlacePoint the callback anchors the clicked widget, switches every indicator of the manager to
 * drag mode and then syncs the group, so the other views get the anchor. A stored or programmatic
 * indicator skips the waiting and starts in drag mode.
 */
#include "markups/zelcaptionwidgetmanager.h"

#include "platform/zelfontlookup.h"

#include <vtkCaptionActor2D.h>
#include <vtkHandleWidget.h>
#include <vtkObjectFactory.h>
#include <vtkPointHandleRepresentation3D.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>
#include <vtkWidgetEventTranslator.h>

namespace TVX {

vtkStandardNewMacro(zelCaptionRepresentation);
vtkStandardNewMacro(zelCaptionWidget);
vtkStandardNewMacro(zelCaptionWidgetManagerCallback);

namespace {

void styleCaptionText(vtkTextProperty *text, const QByteArray &fontFile)
{
    // Arial is the fallback and stays when no font file was found. A file takes effect only
    // together with the VTK_FONT_FILE family.
    text->SetFontFamilyToArial();
    if (!fontFile.isEmpty()) {
        text->SetFontFamily(VTK_FONT_FILE);
        text->SetFontFile(fontFile.constData());
    }
    text->SetFontSize(14);
    text->BoldOff();
    text->ItalicOff();
    text->ShadowOff();
    text->SetShadowOffset(1, -1);
    text->SetJustificationToLeft();
}

} // namespace

zelCaptionRepresentation::zelCaptionRepresentation()
{
    vtkCaptionActor2D *actor = GetCaptionActor2D();
    // A placeholder; the widget's constructor replaces it through showLabelWithId().
    actor->SetCaption("xyz");
    actor->BorderOn();
    actor->LeaderOn();
    actor->ThreeDimensionalLeaderOff();
    actor->SetLeaderGlyphSize(0);
    actor->SetPadding(1);
    actor->DragableOff();
    actor->SetAttachmentPoint(0, 0, 0);
    actor->GetProperty()->SetColor(0.4, 0.4, 0.4);
    actor->GetProperty()->SetOpacity(1.0);
    actor->GetProperty()->SetLineWidth(1.0);

    // Kept in a variable because styleCaptionText() passes on a pointer into these bytes.
    const QByteArray fontFile = markupCaptionFontFile().toLocal8Bit();
    vtkTextActor *text = actor->GetTextActor();
    styleCaptionText(text->GetTextProperty(), fontFile);
    // The text actor holds a second, scaled property; both get the same style, so the look does
    // not depend on which one is drawn.
    styleCaptionText(text->GetScaledTextProperty(), fontFile);
    // Without scaling the text keeps its 14 points whatever the size of the box.
    text->SetTextScaleModeToNone();

    GetAnchorRepresentation()->VisibilityOff();
    SetFontFactor(0.5);
    // Parks the anchor ten million units off in x and y until a placement writes a real one.
    double far[3] = {-10000000, -10000000, 0};
    SetAnchorPosition(far);
}

void zelCaptionRepresentation::BuildRepresentation() { vtkCaptionRepresentation::BuildRepresentation(); }

// The representation must exist before showLabelWithId(), which writes into its caption actor.
// SetDragMode(false) comes last and replaces the base widget's left-press binding with the placing
// one.
zelCaptionWidget::zelCaptionWidget()
{
    id = 0;
    label = "0";
    selected = 1;
    captionRepresentation = vtkSmartPointer<zelCaptionRepresentation>::New();
    showLabelWithId();
    SetRepresentation(captionRepresentation);
    SelectableOn();
    ResizableOff();
    SetDragMode(false);
}

// The caption is written a second time here, because the constructor built it from the default id
// and label. The caller owns the reference from New().
zelCaptionWidget *zelCaptionWidget::NewWidget(int id_, const std::string &label_,
                                              vtkRenderWindowInteractor *interactor)
{
    zelCaptionWidget *w = New();
    w->label = label_;
    w->id = id_;
    if (interactor)
        w->SetInteractor(interactor);
    w->showLabelWithId();
    return w;
}

void zelCaptionWidget::SetDragMode(bool on)
{
    // The two modes translate the same press into different widget events, AddPoint and Select.
    // The old translation is removed first, so that a press leads to the current mode's action
    // alone.
    EventTranslator->RemoveTranslation(vtkCommand::LeftButtonPressEvent);
    if (on)
        CallbackMapper->SetCallbackMethod(vtkCommand::LeftButtonPressEvent, vtkWidgetEvent::Select, this,
                                          zelCaptionWidget::MoveBoxAction);
    else
        CallbackMapper->SetCallbackMethod(vtkCommand::LeftButtonPressEvent, vtkWidgetEvent::AddPoint, this,
                                          zelCaptionWidget::PlacePointAction);
    dragMode = on ? 1 : 0;
}

// The event carries no handle number, as an indicator has just one point; the callback's
// placePoint() ignores that argument.
void zelCaptionWidget::PlacePointAction(vtkAbstractWidget *w)
{
    auto *self = static_cast<zelCaptionWidget *>(w);
    if (self->dragMode == 1)
        return;
    // Observers may release widgets: keep this one alive until it is done.
    vtkSmartPointer<zelCaptionWidget> keep = self;
    self->InvokeEvent(vtkCommand::PlacePointEvent, nullptr);
}

void zelCaptionWidget::MoveBoxAction(vtkAbstractWidget *w)
{
    auto *self = static_cast<zelCaptionWidget *>(w);
    vtkCaptionRepresentation *rep = self->captionRepresentation;
    // The moving flag is set only when a new press lands inside the box. A press on an edge, or
    // one during a running drag, goes to the border widget's select with the flag as it was.
    if (self->WidgetState == vtkBorderWidget::Start && rep->GetInteractionState() == vtkBorderRepresentation::Inside)
        rep->MovingOn();
    vtkBorderWidget::SelectAction(w);
}

vtkCaptionActor2D *zelCaptionWidget::captionActor() const { return captionRepresentation->GetCaptionActor2D(); }

// Reports the text actor's own switch, the one SetLabelVisibility() sets. An indicator still
// waiting for its click therefore counts as visible, although its whole representation is hidden.
bool zelCaptionWidget::captionVisible() const
{
    vtkCaptionActor2D *actor = captionActor();
    return actor && actor->GetTextActor() && actor->GetTextActor()->GetVisibility();
}

// The constructor creates the representation, so there is no failure to report here.
bool zelCaptionWidget::readPoints(double points[][3])
{
    captionRepresentation->GetAnchorPosition(points[0]);
    return true;
}

void zelCaptionWidget::writePoints(const double points[][3])
{
    double p[3] = {points[0][0], points[0][1], points[0][2]};
    captionRepresentation->SetAnchorPosition(p);
}

void zelCaptionWidget::SetLabelVisibility(bool on)
{
    if (vtkCaptionActor2D *actor = captionActor())
        actor->GetTextActor()->SetVisibility(on ? 1 : 0);
}

void zelCaptionWidget::showLabelWithId()
{
    // The caption actor draws the text as given, never as a format.
    captionActor()->SetCaption((std::to_string(id) + " " + markupDisplayLabel(label)).c_str());
    // VTK fits the box to the text only when the representation has changed.
    captionRepresentation->Modified();
}

// Despite its name this ends a running drag and leaves dragMode alone, so a widget waiting for its
// click goes on waiting. Going back to Start matters because MoveBoxAction() begins a move only
// from that state.
void zelCaptionWidget::abortPlacement()
{
    if (WidgetState != vtkBorderWidget::Selected)
        return;
    if (Interactor)
        ReleaseFocus();
    WidgetState = vtkBorderWidget::Start;
}

MarkupWidgetGroup *zelCaptionWidgetManager::createByMouseClicks()
{
    // Ends earlier unfinished placements first, so that one click does not have to serve two
    // waiting markups.
    endPendingPlacements();
    return create([&](int id, vtkRenderWindowInteractor *i) {
        zelCaptionWidget *w = zelCaptionWidget::NewWidget(id, zelCaptionWidget::DefaultLabel, i);
        w->SetEnabled(1);
        // Shown once placed.
        w->captionRepresentation->VisibilityOff();
        // Needed only on this path: widgets from createPlaced() start in drag mode, where
        // PlacePointAction() returns without firing the event.
        w->AddObserver(vtkCommand::PlacePointEvent, callback, 0.0f);
        w->captionActor()->ThreeDimensionalLeaderOff();
        return w;
    });
}

MarkupWidgetGroup *zelCaptionWidgetManager::createPlaced(const double anchor[3])
{
    return create([&](int id, vtkRenderWindowInteractor *i) {
        zelCaptionWidget *w = zelCaptionWidget::NewWidget(id, zelCaptionWidget::DefaultLabel, i);
        // Set before enabling, so the widget never listens for a placing click and
        // placementPending() is false from the start.
        w->SetDragMode(true);
        w->SetEnabled(1);
        w->captionRepresentation->VisibilityOn();
        // SetAnchorPosition() takes a non-const array, hence the copy.
        double p[3] = {anchor[0], anchor[1], anchor[2]};
        w->captionRepresentation->SetAnchorPosition(p);
        w->captionActor()->ThreeDimensionalLeaderOff();
        return w;
    });
}

// Unselected groups keep their present setting. In the selected ones the anchor handles are
// switched along with the widgets, since they have a drag flag of their own.
void zelCaptionWidgetManager::setSelectedDragEnabled(bool on)
{
    for (MarkupWidgetGroup *g : groups) {
        if (!isSelected(g))
            continue;
        setGroupDragEnabled(g, on);
        for (vtkAbstractWidget *w : g->widgets)
            if (auto *c = zelCaptionWidget::SafeDownCast(w))
                c->captionRepresentation->GetAnchorRepresentation()->SetDragable(on ? 1 : 0);
    }
}

bool zelCaptionWidgetManagerCallback::accepts(vtkObject *caller) const
{
    return zelCaptionWidget::SafeDownCast(caller) != nullptr;
}

// Any event other than PlacePoint counts as a drag event. With dragMode 0 only PlacePoint gets
// through; with dragMode 1 everything else does.
bool zelCaptionWidgetManagerCallback::handles(vtkObject *caller, unsigned long event) const
{
    const bool dragging = static_cast<zelCaptionWidget *>(caller)->dragMode == 1;
    return event == vtkCommand::PlacePointEvent ? !dragging : dragging;
}

void zelCaptionWidgetManagerCallback::dragStarted(vtkObject *caller) { syncCaller(caller); }

void zelCaptionWidgetManagerCallback::handlePosition(vtkObject *caller, double p[3]) const
{
    static_cast<zelCaptionWidget *>(caller)->captionRepresentation->GetAnchorPosition(p);
}

void zelCaptionWidgetManagerCallback::syncCaller(vtkObject *caller)
{
    static_cast<zelCaptionWidgetManager *>(manager)->syncGroup(static_cast<zelCaptionWidget *>(caller));
}

// Works in a fixed order: anchor the clicked widget, release all indicators from placing, sync the
// group, then tell the host.
void zelCaptionWidgetManagerCallback::placePoint(vtkObject *caller, int, MarkupHost *host, double[3])
{
    auto *widget = static_cast<zelCaptionWidget *>(caller);
    // A click over empty background of the volume view anchors at the origin.
    double anchor[3] = {0, 0, 0};
    // The result is ignored on purpose of the default: without a pick, `anchor` keeps its zeros.
    clickPosition(widget, anchor);
    widget->captionRepresentation->SetAnchorPosition(anchor);
    // One placement ends the placing of every indicator.
    for (MarkupWidgetGroup *g : manager->groups)
        for (vtkAbstractWidget *w : g->widgets)
            if (auto *c = zelCaptionWidget::SafeDownCast(w)) {
                // Reaches the group's widgets in the other views too, which saw no click and would
                // otherwise stay hidden and waiting. Repeating it on indicators placed earlier
                // changes nothing in their mode.
                c->SetDragMode(true);
                c->captionRepresentation->VisibilityOn();
            }
    // Has to follow SetAnchorPosition() above, as the clicked widget is the source from which its
    // group is brought into line.
    syncCaller(widget);
    host->updateProjectTree(zelCaptionWidget::TypeFlag);
    // Reads the anchor back, so the position label shows what the representation holds.
    widget->captionRepresentation->GetAnchorPosition(anchor);
    host->updatePositionLabel(anchor);
}

} // namespace TVX
