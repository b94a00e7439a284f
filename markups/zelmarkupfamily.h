#pragma once
// The shared part of the markups shown in four views (angle, ruler, line,
// fiducial, indicator): the widget base of the kinds measured by clicks with its handle
// prototype, the manager template over the widget class and the callback that
// snaps, mirrors and reports. A kind supplies its widget class with these traits:
//   PointCount, DefaultLabel, TypeFlag, PriorityOffset (added to the stored view
//   priority), readPoints(double[][3]) (false when there is nothing to read),
//   writePoints(const double[][3]), SetLabelVisibility(bool), showLabelWithId(),
//   NewPlaced(id, label, points, interactor, render), and for the kinds placed by clicks
//   NewForClicks(id, label, interactor) and CompletePlacement();
// and its callback class the PlacePoint step and the current handle's position.
#include "markups/zelcellpicker.h"
#include "markups/zelmarkuphost.h"
#include "markups/zelmarkupbase.h"
#include "markups/zelmarkupeventrelay.h"
#include "markups/zelslicepointplacer.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkHandleWidget.h>
#include <vtkInteractorObserver.h>
#include <vtkOrientedPolygonalHandleRepresentation3D.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

namespace TVX {

class zelAxes3D;

// A label as VTK may draw it: at most 256 characters, cut at a character boundary.
std::string markupDisplayLabel(const std::string &label);
// The same with every "%" doubled, for the printf formats VTK builds the texts from.
std::string markupLabelFormatPart(const std::string &label);
// Priority of a widget: stored + 0.01 in double, narrowed to float.
float markupWidgetPriority(double stored);

// The widget's points (its readPoints, N of them) as handle positions.
template <int N, class W>
void readHandlePoints(W &widget, std::vector<std::array<double, 3>> &out)
{
    out.clear();
    double p[N][3];
    if (!widget.readPoints(p))
        return;
    for (int i = 0; i < N; ++i)
        out.push_back({p[i][0], p[i][1], p[i][2]});
}

// Handle prototype and glyph, the widget's label and its finishing step.
template <class VtkWidget>
class zelMeasureWidget : public zelRelayedWidget<VtkWidget>, public zelMarkupTag
{
public:
    static constexpr double PriorityOffset = 0.01;

    int widgetState() const { return this->WidgetState; }
    int currentHandle() const { return this->CurrentHandle; }
    void setCurrentHandle(int h) { this->CurrentHandle = h; }

    // A widget in its defining state holds the interactor's focus: let it go
    // and start over, so nothing points at a widget about to be released. Its
    // first click showed the drag marker: the interaction ends as a finished
    // drag's does, which takes the marker away again.
    void abortPlacement() override
    {
        if (this->WidgetState != VtkWidget::Define)
            return;
        if (this->Interactor)
            this->ReleaseFocus();
        this->WidgetState = VtkWidget::Start;
        this->CurrentHandle = -1;
        this->InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
    }

    // Waiting for its first click or between its clicks: every state short
    // of the finished one.
    bool placementPending() const override { return this->WidgetState != VtkWidget::Manipulate; }

    vtkSmartPointer<vtkOrientedPolygonalHandleRepresentation3D> handleRepresentation;
    vtkSmartPointer<vtkSphereSource> handleGlyph;

protected:
    void setUpHandles(const double color[3])
    {
        handleRepresentation = vtkSmartPointer<vtkOrientedPolygonalHandleRepresentation3D>::New();
        handleRepresentation->SetLabelVisibility(0);
        handleRepresentation->SetUniformScale(1.0);
        handleRepresentation->GetProperty()->SetColor(color[0], color[1], color[2]);
        handleRepresentation->GetSelectedProperty()->SetColor(0.5, 0.5, 0.0);
        handleGlyph = vtkSmartPointer<vtkSphereSource>::New();
        handleGlyph->SetRadius(1.5);
        handleGlyph->SetThetaResolution(10);
        handleGlyph->SetPhiResolution(10);
        handleGlyph->Update();
        handleRepresentation->SetHandle(handleGlyph->GetOutput());
        handleRepresentation->SetPointPlacer(zelSlicePointPlacer::wrapping(handleRepresentation->GetPointPlacer()));
    }

    void attach(vtkRenderWindowInteractor *interactor)
    {
        this->SetInteractor(interactor);
        auto *style = interactor ? vtkInteractorObserver::SafeDownCast(interactor->GetInteractorStyle()) : nullptr;
        this->SetPriority(markupWidgetPriority(style ? double(style->GetPriority()) : 0.0));
    }

    // The finished state VTK's widget reaches after its last click; exactly
    // one EndInteraction.
    void completeWith(std::initializer_list<vtkHandleWidget *> handles)
    {
        if (!this->WidgetRep)
            return;
        this->GrabFocus(this->EventCallbackCommand);
        this->WidgetState = VtkWidget::Manipulate;
        for (vtkHandleWidget *h : handles) {
            h->SetEnabled(1);
            relay::adoptKeyObservers(h);
        }
        this->CurrentHandle = -1;
        this->ReleaseFocus();
        this->InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
        this->CreateDefaultRepresentation();
        this->WidgetRep->BuildRepresentation();
    }
    void abortEvent() { this->EventCallbackCommand->SetAbortFlag(1); }
};

class zelMarkupManagerBase;

// Observer of every widget of one manager.
class zelMarkupManagerCallback : public vtkCommand
{
public:
    void Execute(vtkObject *caller, unsigned long event, void *callData) override;

    // Picks at the widget's event position; true on a hit, pick holds the position.
    bool pick(vtkAbstractWidget *widget, double pick[3]);
    // Where the widget's click lands: in a slice view the point of the slice
    // under it, on the image or off it; elsewhere the pick. False for a miss
    // outside the slice views (the position is then left alone).
    bool clickPosition(vtkAbstractWidget *widget, double position[3]);
    double dragMarkerScale() const;
    zelAxes3D *marker() const { return dragMarker; }

    zelMarkupManagerBase *manager = nullptr; // not owned: the owner
    vtkSmartPointer<zelCellPicker> picker;

protected:
    zelMarkupManagerCallback();
    ~zelMarkupManagerCallback() override;
    // False for a caller that is not this kind's widget.
    virtual bool accepts(vtkObject *caller) const = 0;
    virtual void handlePosition(vtkObject *caller, double p[3]) const = 0;
    // The PlacePoint step of the kind; the callback renders after it.
    virtual void placePoint(vtkObject *caller, int handle, MarkupHost *host, double p[3]) = 0;
    virtual void syncCaller(vtkObject *caller) = 0;
    // Whether a drag of this caller shows the drag marker at its start and end.
    virtual bool marksDrag(vtkObject *) const { return true; }
    // False when the caller ignores the event in its present state: nothing
    // happens, not even a render.
    virtual bool handles(vtkObject *, unsigned long) const { return true; }
    // The start of a drag, before the drag marker shows.
    virtual void dragStarted(vtkObject *) {}
    // The drag marker at p in the volume view, sized by the selected volume.
    void showDragMarker(MarkupHost *host, vtkRenderer *volumeRenderer, const double p[3]);
    // The volume view's renderer when this event is to be handled (a manager,
    // a caller of the kind, a host with a volume view), else null.
    vtkRenderer *handledBy(vtkObject *caller, MarkupHost *&host) const;

    zelAxes3D *dragMarker = nullptr; // owned
    double markerScale = 100;
};

// The manager of one kind over its widget class; see the traits above.
template <class Widget, class Callback>
class zelMarkupWidgetManager : public zelMarkupManagerBase
{
public:
    static constexpr int PointCount = Widget::PointCount;
    using Points = std::array<std::array<double, 3>, Widget::PointCount>;

    zelMarkupWidgetManager()
    {
        callback = Callback::New();
        callback->manager = this;
    }
    ~zelMarkupWidgetManager() override
    {
        // Unhooked first: a placement ended by the release must not render views
        // that may be going too.
        callback->manager = nullptr;
        deleteAll();
        callback->Delete();
    }

    int typeFlag() const override { return Widget::TypeFlag; }

    // Widgets waiting for the user's clicks, once every placement still
    // pending has ended; null without interactors.
    MarkupWidgetGroup *createByMouseClicks()
    {
        endPendingPlacements();
        return create([&](int id, vtkRenderWindowInteractor *i) {
            Widget *w = Widget::NewForClicks(id, Widget::DefaultLabel, i);
            w->SetEnabled(1);
            w->AddObserver(vtkCommand::PlacePointEvent, callback, 0.0f);
            return w;
        });
    }
    // A finished markup at the given points, each view rendered as its widget is
    // made (unless `render` is false: a caller that renders each view itself once
    // the markup has its values); null without interactors.
    MarkupWidgetGroup *createPlaced(const Points &points, bool render = true)
    {
        return create([&](int id, vtkRenderWindowInteractor *i) {
            return Widget::NewPlaced(id, Widget::DefaultLabel, points, i, render);
        });
    }

    Widget *widget(MarkupWidgetGroup *group, size_t i) const
    {
        return group && i < group->widgets.size() ? Widget::SafeDownCast(group->widgets[i]) : nullptr;
    }
    // The first group whose first widget has the id, or null.
    MarkupWidgetGroup *groupOfId(int id) const
    {
        for (MarkupWidgetGroup *g : groups)
            if (zelMarkupTag *tag = markupTag(firstWidget(g)))
                if (tag->id == id)
                    return g;
        return nullptr;
    }

    // Copies the widget's points to the other widgets of its group; no render.
    void syncGroup(Widget *source)
    {
        MarkupWidgetGroup *group = source ? groupOfId(source->id) : nullptr;
        if (!group)
            return;
        double points[Widget::PointCount][3];
        if (!source->readPoints(points))
            return;
        for (vtkAbstractWidget *w : group->widgets)
            if (auto *other = Widget::SafeDownCast(w))
                if (other != source)
                    other->writePoints(points);
    }

    // Moves every point of every widget by the offset; no render.
    void translateAll(const double offset[3])
    {
        for (MarkupWidgetGroup *g : groups)
            for (vtkAbstractWidget *w : g->widgets) {
                auto *m = Widget::SafeDownCast(w);
                double points[Widget::PointCount][3];
                if (!m || !m->readPoints(points))
                    continue;
                for (auto &p : points)
                    for (int k = 0; k < 3; ++k)
                        p[k] += offset[k];
                m->writePoints(points);
            }
    }

    // The last point is placed in the source's view: the other widgets of its
    // group take its points and are finished, the tree and the position label
    // follow. Each completion fires EndInteraction, which renders and may
    // rebuild the tree: the group is looked up again for every widget.
    void finishPlacement(Widget *source, MarkupHost *host, const double p[3])
    {
        syncGroup(source);
        for (size_t i = 0;; ++i) {
            MarkupWidgetGroup *group = groupOfId(source->id);
            if (!group || i >= group->widgets.size())
                break;
            Widget *other = widget(group, i);
            if (other && other != source)
                other->CompletePlacement();
        }
        host->updateProjectTree(Widget::TypeFlag);
        host->updatePositionLabel(p);
    }

    void setSelectedLabelVisible(bool on)
    {
        for (MarkupWidgetGroup *g : groups)
            if (isSelected(g))
                setGroupLabelVisible(g, on);
    }

    // Every widget's label := text, and the text with the id is shown again.
    static void setGroupLabel(MarkupWidgetGroup *group, const std::string &text)
    {
        if (!group)
            return;
        for (vtkAbstractWidget *w : group->widgets)
            if (auto *m = Widget::SafeDownCast(w)) {
                if (&m->label != &text)
                    m->label = text;
                m->showLabelWithId();
            }
    }
    static void setGroupLabelVisible(MarkupWidgetGroup *group, bool on)
    {
        if (!group)
            return;
        for (vtkAbstractWidget *w : group->widgets)
            if (auto *m = Widget::SafeDownCast(w))
                m->SetLabelVisibility(on);
    }

    Callback *callback = nullptr; // owned

protected:
    // One widget per interactor from make(id, interactor), observed for the
    // three drag events, at the stored priority plus the kind's offset.
    template <class Make>
    MarkupWidgetGroup *create(Make make)
    {
        if (interactors.empty())
            return nullptr;
        auto *group = new MarkupWidgetGroup;
        group->widgets.resize(interactors.size(), nullptr);
        for (size_t i = 0; i < interactors.size(); ++i) {
            const float priority = static_cast<float>(priorities[i] + Widget::PriorityOffset);
            Widget *w = nullptr;
            {
                const zelMarkupPriorityScope named(priority);
                w = make(nextId, interactors[i]);
            }
            w->AddObserver(vtkCommand::StartInteractionEvent, callback, 0.0f);
            w->AddObserver(vtkCommand::InteractionEvent, callback, 0.0f);
            w->AddObserver(vtkCommand::EndInteractionEvent, callback, 0.0f);
            w->SetPriority(priority);
            group->widgets[i] = w;
        }
        ++nextId;
        groups.push_back(group);
        return group;
    }
};

} // namespace TVX
