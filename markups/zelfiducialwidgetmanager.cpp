/*
 * Shows a one-point markup as a VTK seed widget in each view and holds every widget to a single
 * seed. The seed comes from a click in AddPointAction or from PlaceSeed; both create a handle and
 * its widget, then let setUpSeed copy the prototype's look and add the label's plate and frame to
 * the renderer. After a click, the callback's placePoint corrects the position and
 * syncGroupPlacement gives the other views their seed. Plate and frame are managed apart from
 * VTK's own props, so enabling, deleting and destroying each deal with them explicitly.
 */
#include "markups/zelfiducialwidgetmanager.h"

#include <vtkCallbackCommand.h>
#include <vtkFollower.h>
#include <vtkHandleWidget.h>
#include <vtkInteractorObserver.h>
#include <vtkObjectFactory.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>

namespace TVX {

vtkStandardNewMacro(zelFiducialWidget);
vtkStandardNewMacro(zelFiducialWidgetManagerCallback);

namespace {

// Null for a missing seed as well as for a handle of another class, so callers need a single test.
zelOrientedPolygonalHandleRepresentation3D *handleOf(vtkHandleWidget *seed)
{
    return seed ? zelOrientedPolygonalHandleRepresentation3D::SafeDownCast(seed->GetRepresentation()) : nullptr;
}

} // namespace

// GetSeed gives null past the last seed, which ends the loop.
zelFiducialWidget::~zelFiducialWidget()
{
    // VTK's destructor deletes the seeds; their plates and frames leave first.
    for (int i = 0; vtkHandleWidget *seed = GetSeed(i); ++i)
        if (auto *handle = handleOf(seed))
            handle->removeLabelProps();
}

void zelFiducialWidget::setUp(int id_, const std::string &label_, vtkRenderWindowInteractor *interactor)
{
    label = label_;
    id = id_;
    selected = 1;

    sphereSource = vtkSmartPointer<vtkSphereSource>::New();
    sphereSource->SetRadius(2.5);
    sphereSource->SetThetaResolution(10);
    sphereSource->SetPhiResolution(10);
    // GetOutput passes bare data without a pipeline connection, so the sphere must be computed
    // before the handle takes it.
    sphereSource->Update();

    // The pattern for the seed to come. It also stores label text, visibility and scale set before
    // the click, which setUpSeed then copies.
    prototype = vtkSmartPointer<zelOrientedPolygonalHandleRepresentation3D>::New();
    prototype->SetUniformScale(1.0);
    prototype->LabelVisibilityOn();
    prototype->GetProperty()->SetColor(1, 0.5, 0.5);
    prototype->GetSelectedProperty()->SetColor(0.5, 0.5, 0);
    prototype->SetLabelText((std::to_string(id) + " " + markupDisplayLabel(label)).c_str());
    prototype->SetHandle(sphereSource->GetOutput());

    seedRepresentation = vtkSmartPointer<vtkSeedRepresentation>::New();
    seedRepresentation->SetHandleRepresentation(prototype);

    SetInteractor(interactor);
    auto *style = interactor ? vtkInteractorObserver::SafeDownCast(interactor->GetInteractorStyle()) : nullptr;
    // Without an interactor style the priority is worked out from 0.
    SetPriority(markupWidgetPriority(style ? double(style->GetPriority()) : 0.0));
    // Both widget and representation get the style's renderer: AddPointAction checks clicks
    // against the widget's, and labelPropsRenderer prefers the representation's.
    if (vtkRenderer *renderer = style ? style->GetCurrentRenderer() : nullptr) {
        SetCurrentRenderer(renderer);
        seedRepresentation->SetRenderer(renderer);
    }
    SetRepresentation(seedRepresentation);

    // Replaces VTK's own handler for this press, which knows no limit of one seed and would add
    // another with each click while placing.
    CallbackMapper->SetCallbackMethod(vtkCommand::LeftButtonPressEvent, vtkWidgetEvent::AddPoint, this,
                                      zelFiducialWidget::AddPointAction);
}

zelFiducialWidget *zelFiducialWidget::NewForClicks(int id, const std::string &label,
                                                   vtkRenderWindowInteractor *interactor)
{
    zelFiducialWidget *w = New();
    w->setUp(id, label, interactor);
    return w;
}

zelFiducialWidget *zelFiducialWidget::NewPlaced(int id, const std::string &label,
                                                const std::array<std::array<double, 3>, 1> &points,
                                                vtkRenderWindowInteractor *interactor, bool render)
{
    zelFiducialWidget *w = NewForClicks(id, label, interactor);
    // Enabled before the seed exists, so that PlaceSeed finds Enabled set and switches the seed's
    // handle widget on too. Without an interactor the seed is still made, but it stays off with
    // its plate and frame suspended.
    if (interactor)
        w->SetEnabled(1);
    w->PlaceSeed(points[0].data());
    if (render && interactor && interactor->GetRenderWindow())
        w->Render();
    return w;
}

zelOrientedPolygonalHandleRepresentation3D *zelFiducialWidget::GetHandleRepresentation()
{
    if (!vtkSeedRepresentation::SafeDownCast(WidgetRep))
        return nullptr;
    return handleOf(GetSeed(0));
}

vtkRenderer *zelFiducialWidget::labelPropsRenderer()
{
    // The representation's renderer wins; the widget's own is the fallback when there is no
    // representation or it has no renderer yet.
    vtkRenderer *renderer = WidgetRep ? WidgetRep->GetRenderer() : nullptr;
    return renderer ? renderer : CurrentRenderer;
}

void zelFiducialWidget::setUpSeed(int n)
{
    auto *handle = handleOf(GetSeed(n));
    if (!handle)
        return;
    handle->GetProperty()->SetColor(1, 0.5, 0.5);
    handle->GetSelectedProperty()->SetColor(0.5, 0.5, 0);
    handle->GetLabelTextActor()->GetProperty()->SetColor(1, 1, 1);
    // What was set while the seed was awaited: the label, its size and the sphere.
    handle->SetLabelText(prototype->GetLabelText());
    handle->SetLabelVisibility(prototype->GetLabelVisibility());
    handle->SetLabelTextScale(prototype->GetLabelTextScale());
    handle->SetHandle(sphereSource->GetOutput());
    // The frame is fitted to the label, so this has to follow the text and scale set above.
    handle->UpdateLabelFrame();
    handle->addLabelPropsTo(labelPropsRenderer());
    // A seed made while the widget is off must not leave plate and frame on screen; SetEnabled
    // lifts the suspension later.
    handle->setLabelPropsSuspended(!Enabled);
}

vtkHandleWidget *zelFiducialWidget::CreateNewHandle()
{
    // Null when VTK could not make the handle, for instance without a seed representation; both
    // callers then give up.
    vtkHandleWidget *seed = zelRelayedWidget<vtkSeedWidget>::CreateNewHandle();
    if (seed)
        relay::adoptKeyObservers(seed);
    return seed;
}

void zelFiducialWidget::PlaceSeed(const double pos[3])
{
    auto *rep = vtkSeedRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return;
    // A copy, because VTK's setter takes a non-const pointer.
    double world[3] = {pos[0], pos[1], pos[2]};
    // At most one seed: a second placement moves it.
    if (zelOrientedPolygonalHandleRepresentation3D *handle = GetHandleRepresentation()) {
        handle->SetWorldPosition(world);
        return;
    }
    // Only a placeholder display position: the true world position is written once the seed is set
    // up.
    double e[2] = {0, 0};
    // The representation's handle must come first, since VTK's CreateNewHandle looks up the handle
    // with the next free index and fails if there is none.
    const int n = rep->CreateHandle(e);
    vtkHandleWidget *seed = CreateNewHandle();
    if (!seed)
        return;
    setUpSeed(n);
    if (auto *handle = handleOf(seed))
        handle->SetWorldPosition(world);
    if (Enabled)
        seed->SetEnabled(1);
    rep->VisibilityOn();
    // Puts the widget in the PlacedSeeds state, in which AddPointAction ignores clicks away from
    // the seed.
    CompleteInteraction();
}

void zelFiducialWidget::deleteSeeds()
{
    auto *rep = vtkSeedRepresentation::SafeDownCast(WidgetRep);
    if (!rep)
        return;
    // Counting down keeps the remaining indices valid. Going up with seeds 0 and 1, deleting 0
    // would turn seed 1 into seed 0 and the next step would miss it.
    for (int i = rep->GetNumberOfSeeds() - 1; i >= 0; --i) {
        // Plate and frame go first, because DeleteSeed takes away the handle through which they
        // are reached.
        if (auto *handle = handleOf(GetSeed(i)))
            handle->removeLabelProps();
        DeleteSeed(i);
    }
}

void zelFiducialWidget::AddPointAction(vtkAbstractWidget *w)
{
    auto *self = static_cast<zelFiducialWidget *>(w);
    auto *rep = vtkSeedRepresentation::SafeDownCast(self->WidgetRep);
    // A press during a running move is ignored, so a drag cannot start a second one or place
    // anything.
    if (!rep || !self->Interactor || self->WidgetState == MovingSeed)
        return;
    // The seed's handle widget sees the pointer position first.
    self->InvokeEvent(vtkCommand::MouseMoveEvent, nullptr);
    const int x = self->Interactor->GetEventPosition()[0];
    const int y = self->Interactor->GetEventPosition()[1];
    // This call also makes the seed under the pointer the active one, which GetActiveHandle
    // returns below.
    if (rep->ComputeInteractionState(x, y) == vtkSeedRepresentation::NearSeed) {
        self->WidgetState = MovingSeed;
        // Sent from this widget, not the interactor: the seed's handle widget listens to its
        // parent and begins its own drag on this event.
        self->InvokeEvent(vtkCommand::LeftButtonPressEvent, nullptr);
        self->StartInteraction();
        int active = rep->GetActiveHandle();
        self->InvokeEvent(vtkCommand::StartInteractionEvent, &active);
        // Keeps the press from observers of lower priority, which would otherwise act on the same
        // click.
        self->EventCallbackCommand->SetAbortFlag(1);
        self->Render();
        return;
    }
    // The seed exists and the click was not near it, so nothing is added.
    if (self->WidgetState == PlacedSeeds)
        return;

    double e[3] = {double(x), double(y), 0};
    // The prototype is asked because the new handle does not exist yet; a refusal leaves no
    // half-made seed behind.
    if (!self->prototype->CheckConstraint(self->CurrentRenderer, e))
        return;
    int n = rep->CreateHandle(e);
    vtkHandleWidget *seed = self->CreateNewHandle();
    if (!seed)
        return;
    rep->SetSeedDisplayPosition(n, e);
    self->setUpSeed(n);
    seed->SetEnabled(1);
    // Observers may release widgets: keep this one alive until it is done.
    vtkSmartPointer<zelFiducialWidget> keep = self;
    // Sent only when the seed is complete, because the manager callback accepts no widget without
    // a handle and reads the position from it. The seed's index travels as call data.
    self->InvokeEvent(vtkCommand::PlacePointEvent, &n);
    self->InvokeEvent(vtkCommand::InteractionEvent, &n);
    rep->VisibilityOn();
    self->CompleteInteraction();
    // Tested again, as an observer may have taken the interactor away during the events above.
    if (self->Interactor)
        self->Render();
}

void zelFiducialWidget::SetEnabled(int enabling)
{
    auto suspend = [this](bool off) {
        for (int i = 0; vtkHandleWidget *seed = GetSeed(i); ++i)
            if (auto *handle = handleOf(seed))
                handle->setLabelPropsSuspended(off);
    };
    // Hidden before VTK's own render when switching off, shown after it when on.
    if (!enabling)
        suspend(true);
    zelRelayedWidget<vtkSeedWidget>::SetEnabled(enabling);
    // Enabled is checked too because VTK can refuse, for example without an interactor; plate and
    // frame then stay hidden.
    if (enabling && Enabled)
        suspend(false);
}

void zelFiducialWidget::visibilitySet(bool) { CompleteInteraction(); }

// The cast is needed only because VTK's GetSeed is not const; nothing is changed.
bool zelFiducialWidget::placementPending() const { return const_cast<zelFiducialWidget *>(this)->GetSeed(0) == nullptr; }

bool zelFiducialWidget::readPoints(double points[][3])
{
    zelOrientedPolygonalHandleRepresentation3D *handle = GetHandleRepresentation();
    // False leaves the points untouched, which syncGroupPlacement uses to stop when the source has
    // no seed.
    if (!handle)
        return false;
    handle->GetWorldPosition(points[0]);
    return true;
}

void zelFiducialWidget::writePoints(const double points[][3])
{
    // Moves an existing seed only; unlike PlaceSeed it never creates one.
    if (zelOrientedPolygonalHandleRepresentation3D *handle = GetHandleRepresentation()) {
        double p[3] = {points[0][0], points[0][1], points[0][2]};
        handle->SetWorldPosition(p);
    }
}

void zelFiducialWidget::SetLabelVisibility(bool on)
{
    // The seed still awaited is copied from the prototype.
    prototype->SetLabelVisibility(on ? 1 : 0);
    if (zelOrientedPolygonalHandleRepresentation3D *handle = GetHandleRepresentation()) {
        handle->SetLabelVisibility(on ? 1 : 0);
        handle->UpdateLabelFrame();
    }
}

void zelFiducialWidget::showLabelWithId()
{
    const std::string text = std::to_string(id) + " " + markupDisplayLabel(label);
    // The prototype gets the text as well, so a seed placed later starts with the current id and
    // label.
    prototype->SetLabelText(text.c_str());
    if (zelOrientedPolygonalHandleRepresentation3D *handle = GetHandleRepresentation()) {
        handle->SetLabelText(text.c_str());
        handle->UpdateLabelFrame();
    }
}

void zelFiducialWidget::setLabelFrameVisible(bool on)
{
    if (zelOrientedPolygonalHandleRepresentation3D *handle = GetHandleRepresentation()) {
        handle->setLabelFrameShown(on);
        // Showing the frame must not make it appear in a widget that is off, so the suspension is
        // renewed.
        if (!Enabled)
            handle->setLabelPropsSuspended(true);
    }
}

std::string zelFiducialWidget::labelText()
{
    zelOrientedPolygonalHandleRepresentation3D *handle = GetHandleRepresentation();
    // No seed and no text both end up as an empty string.
    const char *text = handle ? handle->GetLabelText() : nullptr;
    return text ? text : "";
}

void zelFiducialWidgetManager::removeGroup(MarkupWidgetGroup *group)
{
    if (!group)
        return;
    // The widget list is still read after this call, so the group has to outlive the base class's
    // removal.
    zelMarkupManagerBase::removeGroup(group);
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *f = zelFiducialWidget::SafeDownCast(w))
            f->deleteSeeds();
}

void zelFiducialWidgetManager::syncGroupPlacement(zelFiducialWidget *source)
{
    MarkupWidgetGroup *group = source ? groupOfId(source->id) : nullptr;
    double p[1][3];
    if (!group || !source->readPoints(p))
        return;
    // PlaceSeed covers both cases: views still waiting for a click get a seed, the others have
    // theirs moved. The source is skipped because its position is the reference.
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *other = zelFiducialWidget::SafeDownCast(w))
            if (other != source)
                other->PlaceSeed(p[0]);
}

void zelFiducialWidgetManager::setGroupLabelFrameVisible(MarkupWidgetGroup *group, bool on)
{
    if (!group)
        return;
    for (vtkAbstractWidget *w : group->widgets)
        if (auto *f = zelFiducialWidget::SafeDownCast(w))
            f->setLabelFrameVisible(on);
}

void zelFiducialWidgetManager::setSelectedLabelFrameVisible(bool on)
{
    for (MarkupWidgetGroup *g : groups)
        if (isSelected(g))
            setGroupLabelFrameVisible(g, on);
}

bool zelFiducialWidgetManagerCallback::accepts(vtkObject *caller) const
{
    auto *f = zelFiducialWidget::SafeDownCast(caller);
    // A seed is required, which is why handlePosition and placePoint use the handle without a null
    // test.
    return f && f->GetHandleRepresentation();
}

void zelFiducialWidgetManagerCallback::handlePosition(vtkObject *caller, double p[3]) const
{
    static_cast<zelFiducialWidget *>(caller)->GetHandleRepresentation()->GetWorldPosition(p);
}

void zelFiducialWidgetManagerCallback::syncCaller(vtkObject *caller)
{
    static_cast<zelFiducialWidgetManager *>(manager)->syncGroup(static_cast<zelFiducialWidget *>(caller));
}

void zelFiducialWidgetManagerCallback::placePoint(vtkObject *caller, int, MarkupHost *host, double p[3])
{
    auto *widget = static_cast<zelFiducialWidget *>(caller);
    double picked[3];
    // When nothing is picked, the seed stays where the click put it and p keeps the value passed
    // in.
    if (clickPosition(widget, picked)) {
        widget->GetHandleRepresentation()->SetWorldPosition(picked);
        widget->GetHandleRepresentation()->GetWorldPosition(p);
    }
    // Must follow the correction above, or the other views would copy the uncorrected position.
    static_cast<zelFiducialWidgetManager *>(manager)->syncGroupPlacement(widget);
    host->updateProjectTree(zelFiducialWidget::TypeFlag);
    host->updatePositionLabel(p);
}

} // namespace TVX
