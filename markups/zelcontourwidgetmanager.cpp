/*
 * Keeps one polyline widget per view in a group and makes the widgets of a group show the same
 * nodes. A user event first reaches the widget's own handler, which filters VTK's action or holds
 * it to the node limit. The events the widget then sends go to the manager's callback, which
 * copies the whole node list or just the dragged node to the other views and renders. The widgets
 * of a group share one id, by which the group is found again. Nodes can be loaded only into an
 * enabled widget, whose representation then has a renderer.
 */
#include "markups/zelcontourwidgetmanager.h"

#include "markups/zelmarkupsections.h"
#include "views/zelaxes3d.h"

#include <vtkBezierContourLineInterpolator.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkEvent.h>
#include <vtkInteractorObserver.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>

namespace TVX {

vtkStandardNewMacro(zelOrientedGlyphContourRepresentation);
vtkStandardNewMacro(zelContourWidget);
vtkStandardNewMacro(zelContourWidgetManagerCallback);

zelOrientedGlyphContourRepresentation::zelOrientedGlyphContourRepresentation()
{
    GetLinesProperty()->SetColor(0, 1, 0);
    GetLinesProperty()->SetLineWidth(1);
    GetProperty()->SetColor(1, 0, 0);
    GetActiveProperty()->SetColor(1, 0, 0);
    ClosedLoopOff();
    ShowSelectedNodesOff();
    SetPointPlacer(zelSlicePointPlacer::wrapping(GetPointPlacer()));
}

void zelOrientedGlyphContourRepresentation::InitializeContour(vtkPolyData *poly, vtkIdList *nodeIds)
{
    // While this is set, BuildLines returns at once, so the calls the base class makes for each
    // node cost nothing. It has to be cleared before the one real build below, which would be
    // skipped as well.
    linesHeld = true;
    Superclass::InitializeContour(poly, nodeIds);
    linesHeld = false;
    BuildLines();
}

void zelOrientedGlyphContourRepresentation::BuildLines()
{
    if (!linesHeld)
        Superclass::BuildLines();
}

zelContourWidget::zelContourWidget()
{
    label = "0";
    id = 0;
    selected = 1;
    AllowNodePickingOn();
    ContinuousDrawOff();
    FollowCursorOff();
    contourRepresentation = vtkSmartPointer<zelOrientedGlyphContourRepresentation>::New();
    SetRepresentation(contourRepresentation);
    // Takes the place of VTK's static event handler, so that each event passes through
    // processEvents, which records whether a right press is being handled.
    EventCallbackCommand->SetCallback(&zelContourWidget::processEvents);
    // A polyline is never scaled with the mouse; the right button still ends the placement.
    CallbackMapper->SetCallbackMethod(vtkCommand::RightButtonPressEvent, vtkWidgetEvent::Scale, this, ignoreAction);
    CallbackMapper->SetCallbackMethod(vtkCommand::RightButtonReleaseEvent, vtkWidgetEvent::EndScale, this,
                                      ignoreAction);
    // VTK reads lines that are not there when a finished polyline has fewer
    // than two nodes (a markups file may give them, the Delete key leaves them).
    CallbackMapper->SetCallbackMethod(vtkCommand::LeftButtonPressEvent, vtkWidgetEvent::Select, this,
                                      [](vtkAbstractWidget *w) {
                                          if (static_cast<zelContourWidget *>(w)->hasNodesToManipulate())
                                              static_cast<zelContourWidget *>(w)->actWithinNodeLimit(SelectAction);
                                      });
    CallbackMapper->SetCallbackMethod(vtkCommand::MouseMoveEvent, vtkWidgetEvent::Move, this,
                                      [](vtkAbstractWidget *w) {
                                          if (static_cast<zelContourWidget *>(w)->hasNodesToManipulate())
                                              static_cast<zelContourWidget *>(w)->actWithinNodeLimit(MoveAction);
                                      });
    // Both keys lead to the same action, which itself tells a placement from a finished polyline
    // by the widget's state.
    CallbackMapper->SetCallbackMethod(vtkCommand::KeyPressEvent, vtkEvent::NoModifier, 127, 1, "Delete",
                                      vtkWidgetEvent::Delete, this, deleteNodeAction);
    CallbackMapper->SetCallbackMethod(vtkCommand::KeyPressEvent, vtkEvent::NoModifier, 8, 1, "BackSpace",
                                      vtkWidgetEvent::Delete, this, deleteNodeAction);
    CallbackMapper->SetCallbackMethod(vtkCommand::KeyPressEvent, vtkEvent::ShiftModifier, 127, 1, "Delete",
                                      vtkWidgetEvent::Reset, this, clearNodesAction);
    CallbackMapper->SetCallbackMethod(vtkCommand::MiddleButtonPressEvent, vtkWidgetEvent::Translate, this,
                                      [](vtkAbstractWidget *w) {
                                          if (static_cast<zelContourWidget *>(w)->hasNodesToManipulate())
                                              TranslateContourAction(w);
                                      });
}

void zelContourWidget::processEvents(vtkObject *object, unsigned long event, void *clientData, void *callData)
{
    auto *self = static_cast<zelContourWidget *>(clientData);
    // Handling one event can set off another on the same widget, so the former value is kept and
    // put back. If a right press leads to a nested move, the flag goes true, false for the move,
    // and true again for the rest of the press. dropRepeatedLastNode reads it from inside this
    // call, by way of the manager's callback.
    const bool outer = self->closingClick;
    self->closingClick = event == vtkCommand::RightButtonPressEvent;
    // Observers may release widgets: keep this one alive until it is done.
    vtkSmartPointer<zelContourWidget> keep = self;
    ProcessEventsHandler(object, event, clientData, callData);
    // This write comes after the observers have run, which is one reason the widget must outlive
    // the handler.
    self->closingClick = outer;
}

// On success the node under the cursor has become the active one, which is what DeleteActiveNode
// then works on. Without an interactor there is no event position and the result is false.
bool zelContourWidget::activateNodeAtEvent()
{
    const int *e = Interactor ? Interactor->GetEventPosition() : nullptr;
    return e && contourRepresentation->ActivateNode(e[0], e[1]);
}

void zelContourWidget::nodesChangedByKey()
{
    // One polyline per key: the one under the cursor.
    EventCallbackCommand->SetAbortFlag(1);
    vtkSmartPointer<zelContourWidget> keep = this;
    // The manager's callback answers this event by copying the nodes to the other views, even when
    // none are left.
    InvokeEvent(vtkCommand::WidgetValueChangedEvent, nullptr);
    Render();
}

void zelContourWidget::deleteNodeAction(vtkAbstractWidget *w)
{
    auto *self = static_cast<zelContourWidget *>(w);
    if (self->WidgetState != Manipulate) {
        DeleteAction(w);
        return;
    }
    zelOrientedGlyphContourRepresentation *rep = self->contourRepresentation;
    // The active node may be left over from an earlier move, so it is set from the cursor before
    // anything is deleted. With no node there, no event is sent and the other views stay as they
    // are.
    if (!self->activateNodeAtEvent() || !rep->DeleteActiveNode())
        return;
    // The deletion shifts the indices of the nodes behind it, so the active node is looked up
    // again. The result does not matter: if no node is there now, none is active.
    self->activateNodeAtEvent();
    // A loop needs three nodes. Deleting one of four leaves three and the loop stays closed;
    // deleting one of three leaves two and opens it. This comes before the event, so that the
    // other views receive the open state too.
    if (rep->GetNumberOfNodes() < 3)
        rep->ClosedLoopOff();
    self->nodesChangedByKey();
}

void zelContourWidget::clearNodesAction(vtkAbstractWidget *w)
{
    auto *self = static_cast<zelContourWidget *>(w);
    if (self->WidgetState != Manipulate) {
        ResetAction(w);
        return;
    }
    if (!self->activateNodeAtEvent())
        return;
    self->contourRepresentation->ClosedLoopOff();
    vtkNew<vtkPolyData> none;
    // Empty poly data, unlike a null pointer, takes the branch for zero points in Initialize. With
    // state 1 the polyline then stays finished instead of waiting for a new placement.
    self->Initialize(none, 1);
    self->nodesChangedByKey();
}

void zelContourWidget::handlePoints(std::vector<std::array<double, 3>> &points)
{
    points.clear();
    const int n = contourRepresentation->GetNumberOfNodes();
    for (int i = 0; i < n; ++i) {
        double p[3];
        // A node whose position cannot be read is left out, so the list may be shorter than the
        // node count.
        if (contourRepresentation->GetNthNodeWorldPosition(i, p))
            points.push_back({p[0], p[1], p[2]});
    }
}

bool zelContourWidget::hasNodesToManipulate()
{
    // A placement passes with any number of nodes, since it begins with none. In Manipulate one
    // node gives false and two give true.
    return WidgetState != Manipulate || contourRepresentation->GetNumberOfNodes() > 1;
}

void zelContourWidget::actWithinNodeLimit(void (*action)(vtkAbstractWidget *))
{
    if (contourRepresentation->GetNumberOfNodes() >= kMaxContourNodes) {
        if (WidgetState == Define) {
            endPlacementAtNodeLimit();
            return;
        }
        // VTK adds a node where the line is pressed; a press on a node still drags it.
        const int *e = Interactor ? Interactor->GetEventPosition() : nullptr;
        // Only a press that hits no node is dropped. Moves still go on to VTK, so a full polyline
        // can be hovered over and its nodes dragged.
        if (action == SelectAction && WidgetState == Manipulate &&
            (!e || !contourRepresentation->ActivateNode(e[0], e[1])))
            return;
    }
    action(this);
    // The count is tested again because the action itself may have added the last node allowed: a
    // placement one node short of the limit takes that node and ends in the same event.
    if (WidgetState == Define && contourRepresentation->GetNumberOfNodes() >= kMaxContourNodes)
        endPlacementAtNodeLimit();
}

// As a right click ends a placement (without the node of its own a click adds).
void zelContourWidget::endPlacementAtNodeLimit()
{
    ContinuousActive = 0;
    // The state must change before the event is sent, because the callback chooses by it: in
    // Manipulate the end event copies the full node list to the other views.
    WidgetState = Manipulate;
    EventCallbackCommand->SetAbortFlag(1);
    // Observers may release widgets: keep this one alive until it is done.
    vtkSmartPointer<zelContourWidget> keep = this;
    InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
    if (MarkupHost::current) {
        const std::string text = "A polyline holds at most " + std::to_string(kMaxContourNodes) +
                                 " nodes: its placement has ended.";
        MarkupHost::current->showStatusMessage(text.c_str(), 8000);
    }
}

zelContourWidget *zelContourWidget::NewFor(int id, const std::string &label, vtkRenderWindowInteractor *interactor)
{
    // The caller owns the reference that New returns.
    zelContourWidget *w = New();
    w->id = id;
    w->label = label;
    if (interactor) {
        w->SetInteractor(interactor);
        auto *style = vtkInteractorObserver::SafeDownCast(interactor->GetInteractorStyle());
        // Without an interactor style to ask, the priority is worked out from 0.
        w->SetPriority(markupWidgetPriority(style ? double(style->GetPriority()) : 0.0));
    }
    return w;
}

namespace {

// VTK takes the nodes from the first cell of the poly data: it must be a line
// through two or more of its points, and the only kind of cell there is.
bool isNodeChain(vtkPolyData *poly, vtkIdType points)
{
    vtkCellArray *lines = poly->GetLines();
    // Poly data numbers its cells with the verts first and the lines after them, so with verts
    // present the first cell would not be the line examined here.
    if (!lines || lines->GetNumberOfCells() < 1 || poly->GetNumberOfVerts() > 0 || poly->GetNumberOfPolys() > 0 ||
        poly->GetNumberOfStrips() > 0)
        return false;
    vtkIdType n = 0;
    const vtkIdType *ids = nullptr;
    lines->GetCellAtId(0, n, ids);
    if (n < 2)
        return false;
    // With three points the ids 0 to 2 pass and 3 fails. Repeated ids are allowed, so a closed
    // line such as 0, 1, 2, 0 is kept as it is.
    for (vtkIdType i = 0; i < n; ++i)
        if (ids[i] < 0 || ids[i] >= points)
            return false;
    return true;
}

// The points in order as one open line.
vtkSmartPointer<vtkPolyData> chainThrough(vtkPoints *points)
{
    auto chain = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkCellArray> line;
    // The cell is opened with its size, and exactly that many ids must follow: four points give
    // one cell with 0, 1, 2, 3. The chain shares the point list with the caller and does not copy
    // it.
    line->InsertNextCell(points->GetNumberOfPoints());
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        line->InsertCellPoint(i);
    chain->SetPoints(points);
    chain->SetLines(line);
    return chain;
}

} // namespace

void zelContourWidget::Initialize(vtkPolyData *poly, int state, vtkIdList *idList)
{
    if (!poly) {
        vtkContourWidget::Initialize(nullptr, state, idList);
        return;
    }
    // Building the nodes needs the representation's renderer, set on enabling.
    if (!Enabled || !WidgetRep || !WidgetRep->GetRenderer())
        return;
    // The point count chooses the way from here: none and one are dealt with by hand, two or more
    // go to VTK.
    vtkPoints *points = poly->GetPoints();
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    if (n == 0) {
        // VTK keeps no nodes for an empty point list (and reads through a missing one),
        // nor takes away those it has.
        contourRepresentation->ClearAllNodes();
        contourRepresentation->ClosedLoopOff();
        vtkNew<vtkPolyData> empty;
        empty->SetPoints(vtkNew<vtkPoints>());
        // The nodes are already gone; VTK is still called so that it sets the widget's state as it
        // does for any other node list.
        vtkContourWidget::Initialize(empty, state, idList);
        return;
    }
    if (n == 1) {
        // VTK cannot take a chain of one node from poly data.
        double p[3];
        points->GetPoint(0, p);
        contourRepresentation->ClearAllNodes();
        contourRepresentation->ClosedLoopOff();
        contourRepresentation->AddNodeAtWorldPosition(p);
        contourRepresentation->VisibilityOn();
        contourRepresentation->BuildRepresentation();
        // The other branches leave the state to VTK's initialisation, which this one does not
        // call. State 1 gives a finished polyline of one node, any other value a placement that
        // goes on.
        WidgetState = state == 1 ? Manipulate : Define;
        return;
    }
    // If the given line cannot be used, the points are joined in their own order. That chain is
    // open, as no id comes twice, and the id list is not passed on because the line is no longer
    // the caller's.
    if (isNodeChain(poly, n))
        vtkContourWidget::Initialize(poly, state, idList);
    else
        vtkContourWidget::Initialize(chainThrough(points), state, nullptr);
}

void zelContourWidget::abortPlacement()
{
    // Only Define has a placement under way: Start has no node yet and Manipulate is already
    // finished. The nodes set so far are not removed here.
    if (WidgetState != Define)
        return;
    if (Interactor)
        ReleaseFocus();
    ContinuousActive = 0;
    contourRepresentation->SetCurrentOperationToInactive();
    WidgetState = Start;
}

bool zelContourWidget::finishPlacement()
{
    if (WidgetState != Define || contourRepresentation->GetNumberOfNodes() < 2)
        return false;
    if (Interactor)
        ReleaseFocus();
    ContinuousActive = 0;
    contourRepresentation->SetCurrentOperationToInactive();
    // No event is sent, so the other views do not learn of the change by themselves; the caller
    // has to copy the nodes, as finishPending does.
    WidgetState = Manipulate;
    return true;
}

bool zelContourWidget::closedLoop()
{
    auto *rep = vtkContourRepresentation::SafeDownCast(WidgetRep);
    return rep && rep->GetClosedLoop();
}

bool zelContourWidget::dropRepeatedLastNode()
{
    const int n = contourRepresentation->GetNumberOfNodes();
    double last[2], before[2];
    if (!closingClick || ContinuousDraw || n < 2 || !contourRepresentation->GetNthNodeDisplayPosition(n - 1, last) ||
        !contourRepresentation->GetNthNodeDisplayPosition(n - 2, before))
        return false;
    // The lengths are compared squared. With a tolerance of 7 pixels, an offset of 3 and 4 gives
    // 25 against 49 and the last node goes; an offset of 7 and 0 gives 49 and it stays.
    const double tolerance = contourRepresentation->GetPixelTolerance();
    const double dx = last[0] - before[0], dy = last[1] - before[1];
    if (dx * dx + dy * dy >= tolerance * tolerance)
        return false;
    contourRepresentation->DeleteLastNode();
    return true;
}

void zelContourWidget::nodePolyData(vtkPolyData *poly)
{
    contourRepresentation->GetNodePolyData(poly);
    // VTK's point list is single precision: the other views and the file would
    // hold other nodes than the view drawn in.
    const int n = contourRepresentation->GetNumberOfNodes();
    // Only the coordinates are exchanged, while the line cells keep their indices, so both lists
    // must have the same length. If they differ, VTK's points stay in place. Near 1000 the steps
    // of single precision are about 0.00006.
    if (!poly->GetPoints() || poly->GetPoints()->GetNumberOfPoints() != n)
        return;
    vtkNew<vtkPoints> exact;
    exact->SetDataTypeToDouble();
    exact->SetNumberOfPoints(n);
    for (int i = 0; i < n; ++i) {
        double p[3];
        contourRepresentation->GetNthNodeWorldPosition(i, p);
        exact->SetPoint(i, p);
    }
    poly->SetPoints(exact);
}

bool zelContourWidgetManagerCallback::accepts(vtkObject *caller) const
{
    // Other methods of this callback cast the caller without a check, so anything but a
    // zelContourWidget has to be refused here.
    return zelContourWidget::SafeDownCast(caller) != nullptr;
}

void zelContourWidgetManagerCallback::handlePosition(vtkObject *caller, double p[3]) const
{
    // With no active node VTK writes nothing, and the caller would read an unset array.
    p[0] = p[1] = p[2] = 0;
    static_cast<zelContourWidget *>(caller)->contourRepresentation->GetActiveNodeWorldPosition(p);
}

void zelContourWidgetManagerCallback::syncCaller(vtkObject *caller)
{
    static_cast<zelContourWidgetManager *>(manager)->syncGroup(static_cast<zelContourWidget *>(caller));
}

void zelContourWidgetManagerCallback::Execute(vtkObject *caller, unsigned long event, void *)
{
    MarkupHost *host = nullptr;
    vtkRenderer *volumeRenderer = handledBy(caller, host);
    if (!volumeRenderer)
        return;
    auto *widget = static_cast<zelContourWidget *>(caller);
    auto *contours = static_cast<zelContourWidgetManager *>(manager);
    zelOrientedGlyphContourRepresentation *rep = widget->contourRepresentation;
    // Observers may release widgets: keep this one alive until it is done.
    vtkSmartPointer<zelContourWidget> keep = widget;
    double p[3];
    handlePosition(caller, p);
    // During a placement the newest node is the one to report, so p is taken from the end of the
    // list. With no nodes p keeps its value.
    auto lastNode = [&] {
        const int n = rep->GetNumberOfNodes();
        if (n > 0)
            rep->GetNthNodeWorldPosition(n - 1, p);
    };

    // This has to come before the switch: the polyline is in Manipulate by then, and the cases
    // there pass over this event. The minimum of 0 matters because the default of 2 would leave
    // the old nodes in the other views once a deletion leaves one or none.
    if (event == vtkCommand::WidgetValueChangedEvent) {
        // A key changed a finished polyline's nodes: every view takes them, however few.
        contours->syncGroup(widget, 0);
        manager->renderAll();
        return;
    }

    switch (widget->widgetState()) {
    case vtkContourWidget::Start: {
        // The first node: a widget placing it has no active node, so a hit
        // moves nothing and the node stays where the point placer put it.
        lastNode();
        double picked[3];
        if (pick(widget, picked))
            rep->SetActiveNodeToWorldPosition(picked);
        // With a single node the default minimum of two stops this copy, so the other views stay
        // empty until the second node is placed.
        contours->syncGroup(widget);
        host->updateProjectTree(zelContourWidget::TypeFlag);
        host->updatePositionLabel(p);
        break;
    }
    case vtkContourWidget::Define:
        // Must run before the last node is read and the list is copied, or the position label and
        // the other views would take the repeated node.
        widget->dropRepeatedLastNode();
        lastNode();
        contours->syncGroup(widget);
        host->updatePositionLabel(p);
        break;
    case vtkContourWidget::Manipulate:
        switch (event) {
        case vtkCommand::StartInteractionEvent: showDragMarker(host, volumeRenderer, p); break;
        case vtkCommand::InteractionEvent:
            // During the drag only the moved node goes across, which spares the other views a
            // rebuild of the whole list on each mouse move.
            contours->mirrorActiveNode(widget);
            dragMarker->SetPosition(p);
            host->updatePositionLabel(p);
            break;
        case vtkCommand::EndInteractionEvent:
            // This case also runs when a placement ends, because the state is already Manipulate
            // when that event is sent. A press on the line may have added a node, which moving
            // nodes by index cannot bring to the other views; the whole list does.
            dragMarker->SetVisible(volumeRenderer, false);
            contours->syncGroup(widget);
            break;
        default: break;
        }
        break;
    default: break;
    }
    manager->renderAll();
}

zelContourWidgetManager::zelContourWidgetManager()
{
    callback = zelContourWidgetManagerCallback::New();
    callback->manager = this;
}

zelContourWidgetManager::~zelContourWidgetManager()
{
    // The widgets go first, while the callback still has its manager. The back pointer is cleared
    // before the reference is dropped, because whoever still holds the callback would otherwise
    // keep a pointer to a destroyed manager.
    deleteAll();
    callback->manager = nullptr;
    callback->Delete();
}

MarkupWidgetGroup *zelContourWidgetManager::create(const std::string &label, bool enableFirst)
{
    if (interactors.empty())
        return nullptr;
    auto *group = new MarkupWidgetGroup;
    // Slot i belongs to interactor i and priority i, so one index means the same view in all
    // three. A null interactor still gets a widget, which is just not enabled.
    group->widgets.resize(interactors.size(), nullptr);
    for (size_t i = 0; i < interactors.size(); ++i) {
        const float priority = markupWidgetPriority(priorities[i]);
        zelContourWidget *w = nullptr;
        {
            const zelMarkupPriorityScope named(priority);
            w = zelContourWidget::NewFor(nextId, label, interactors[i]);
        }
        if (enableFirst && interactors[i])
            w->SetEnabled(1);
        w->AddObserver(vtkCommand::StartInteractionEvent, callback, 0.0f);
        w->AddObserver(vtkCommand::InteractionEvent, callback, 0.0f);
        w->AddObserver(vtkCommand::EndInteractionEvent, callback, 0.0f);
        w->AddObserver(vtkCommand::WidgetValueChangedEvent, callback, 0.0f);
        // NewFor has set a priority from the interactor style's present one; the value kept for
        // this view replaces it.
        w->SetPriority(priority);
        if (!enableFirst && interactors[i])
            w->SetEnabled(1);
        group->widgets[i] = w;
    }
    // Raised once per group, after the loop: with nextId at 5 and three views, all three widgets
    // get 5 and the next group gets 6. syncGroup and mirrorActiveNode find the group by this id.
    ++nextId;
    groups.push_back(group);
    return group;
}

MarkupWidgetGroup *zelContourWidgetManager::createByMouseClicks()
{
    endPendingPlacements();
    return create(zelContourWidget::DefaultLabel, true);
}

MarkupWidgetGroup *zelContourWidgetManager::createPlaced(const std::string &label) { return create(label, false); }

bool zelContourWidgetManager::finishPending(MarkupWidgetGroup *group)
{
    if (!group)
        return false;
    // The view the nodes were clicked in holds them all; the others follow it.
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *c = zelContourWidget::SafeDownCast(w))
            if (c->finishPlacement()) {
                // finishPlacement sends no event, so the copy is made here. It also puts the other
                // widgets into Manipulate, which is why the search can stop at the first widget
                // that finishes.
                syncGroup(c);
                return true;
            }
    return false;
}

zelContourWidget *zelContourWidgetManager::widget(MarkupWidgetGroup *group, size_t i) const
{
    // A null group, an index past the end and a widget of another type all give null.
    return group && i < group->widgets.size() ? zelContourWidget::SafeDownCast(group->widgets[i]) : nullptr;
}

MarkupWidgetGroup *zelContourWidgetManager::groupOfId(int id) const
{
    for (MarkupWidgetGroup *g : groups)
        if (zelMarkupTag *tag = markupTag(firstWidget(g)))
            if (tag->id == id)
                return g;
    return nullptr;
}

void zelContourWidgetManager::syncGroup(zelContourWidget *source, int fewest)
{
    MarkupWidgetGroup *group = source ? groupOfId(source->id) : nullptr;
    if (!group)
        return;
    vtkNew<vtkPolyData> nodes;
    source->nodePolyData(nodes);
    // With the default of 2, one node stops here and two go on. With 0 even an empty list passes,
    // and it clears the other views.
    if (nodes->GetNumberOfPoints() < fewest)
        return;
    const bool closed = source->closedLoop();
    for (vtkAbstractWidget *w : group->widgets) {
        auto *other = zelContourWidget::SafeDownCast(w);
        if (!other || other == source)
            continue;
        other->Initialize(nodes, 1);
        // The node list alone does not always carry the loop state across: Initialize opens the
        // loop for lists of no node or one. The state is therefore compared and set where it
        // differs.
        if (other->closedLoop() != closed)
            other->contourRepresentation->SetClosedLoop(closed);
    }
}

void zelContourWidgetManager::mirrorActiveNode(zelContourWidget *source)
{
    // The source must not be null here, unlike in syncGroup.
    MarkupWidgetGroup *group = groupOfId(source->id);
    const int index = source->contourRepresentation->activeNodeIndex();
    double q[3];
    if (!group || index < 0 || !source->contourRepresentation->GetActiveNodeWorldPosition(q))
        return;
    for (vtkAbstractWidget *w : group->widgets) {
        auto *other = zelContourWidget::SafeDownCast(w);
        // Another view may hold fewer nodes for the moment: index 3 is skipped where there are
        // only three nodes.
        if (other && other != source && index < other->contourRepresentation->GetNumberOfNodes())
            other->contourRepresentation->SetNthNodeWorldPosition(index, q);
    }
}

void zelContourWidgetManager::setSelectedContinuousDraw(bool on)
{
    // Every view's widget gets the setting, since the stroke may be drawn in any of them.
    for (MarkupWidgetGroup *g : groups)
        if (isSelected(g))
            for (vtkAbstractWidget *w : g->widgets)
                if (auto *c = zelContourWidget::SafeDownCast(w))
                    c->SetContinuousDraw(on ? 1 : 0);
}

void zelContourWidgetManager::setSelectedClosedLoop(bool on)
{
    for (MarkupWidgetGroup *g : groups)
        if (isSelected(g))
            setGroupClosedLoop(g, on);
}

void zelContourWidgetManager::setGroupClosedLoop(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    // Each widget is set directly, so no copy through syncGroup is needed, and polylines with too
    // few nodes for such a copy are reached as well.
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *c = zelContourWidget::SafeDownCast(w))
            c->contourRepresentation->SetClosedLoop(on ? 1 : 0);
}

void zelContourWidgetManager::setGroupLabel(MarkupWidgetGroup *group, const std::string &text)
{
    if (!group)
        return;
    // The text may be a reference to the label of one of these very widgets. That label is not
    // assigned to itself, and it stays unchanged while the others copy it.
    for (vtkAbstractWidget *w : group->widgets)
        if (zelMarkupTag *tag = markupTag(w))
            if (&tag->label != &text)
                tag->label = text;
}

} // namespace TVX
