#include "markups/zelmarkupeventrelay.h"

#include "markups/zelmarkupbase.h"
#include "markups/zelmarkuphost.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkMath.h>
#include <vtkObjectFactory.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkWeakPointer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

namespace TVX {

namespace {

// The subject a relayed widget's events are added to: a widget that is never
// switched on, so VTK treats it as the parent it adds a child's events to.
class zelMarkupEventPort : public vtkAbstractWidget
{
public:
    static zelMarkupEventPort *New();
    vtkTypeMacro(zelMarkupEventPort, vtkAbstractWidget);
    void CreateDefaultRepresentation() override {}

protected:
    zelMarkupEventPort() = default;
    ~zelMarkupEventPort() override = default;

private:
    zelMarkupEventPort(const zelMarkupEventPort &) = delete;
    void operator=(const zelMarkupEventPort &) = delete;
};
vtkStandardNewMacro(zelMarkupEventPort);

// vtkViewport keeps its props in a protected member: reached through a pointer to
// it named from a subclass.
struct ViewportProps : vtkViewport
{
    using Member = vtkPropCollection *vtkViewport::*;
    static Member member() { return &ViewportProps::Props; }
};

// VTK adds a widget's representations to the renderer after asking whether each is
// there already, a walk of every prop of the renderer: thousands of markups long.
// The props of a widget being switched on are new to its view (switching off takes
// them out), so while it is switched on its view's renderers collect them in an
// empty list, appended to theirs after. Only while the view's renders are held (a
// render would draw that list alone), and not while a renderer has no camera yet
// (the camera VTK makes then is fitted to the props).
class StagedProps
{
public:
    explicit StagedProps(vtkRenderWindowInteractor *interactor)
    {
        vtkRenderWindow *window = interactor ? interactor->GetRenderWindow() : nullptr;
        if (!window || interactor->GetEnableRender())
            return;
        vtkRendererCollection *renderers = window->GetRenderers();
        vtkCollectionSimpleIterator it;
        renderers->InitTraversal(it);
        std::vector<vtkRenderer *> all;
        while (vtkRenderer *r = renderers->GetNextRenderer(it)) {
            if (!r->IsActiveCameraCreated())
                return;
            all.push_back(r);
        }
        for (vtkRenderer *r : all) {
            vtkPropCollection *&props = r->*ViewportProps::member();
            swaps.push_back({r, props, vtkSmartPointer<vtkPropCollection>::New()});
            props = swaps.back().staged;
        }
    }
    ~StagedProps()
    {
        for (const Swap &s : swaps) {
            s.renderer->*ViewportProps::member() = s.kept;
            vtkCollectionSimpleIterator it;
            s.staged->InitTraversal(it);
            while (vtkProp *p = s.staged->GetNextProp(it))
                s.kept->AddItem(p);
        }
    }
    StagedProps(const StagedProps &) = delete;
    StagedProps &operator=(const StagedProps &) = delete;

private:
    struct Swap
    {
        vtkRenderer *renderer;
        vtkPropCollection *kept;
        vtkSmartPointer<vtkPropCollection> staged;
    };
    std::vector<Swap> swaps;
};

// vtkInteractorObserver keeps its key observers' tags and command in protected
// members: reached through pointers to them named from a subclass.
struct KeyObserverMembers : vtkInteractorObserver
{
    using Tag = unsigned long vtkInteractorObserver::*;
    using Command = vtkCallbackCommand *vtkInteractorObserver::*;
    static Tag charTag() { return &KeyObserverMembers::CharObserverTag; }
    static Tag deleteTag() { return &KeyObserverMembers::DeleteObserverTag; }
    static Command command() { return &KeyObserverMembers::KeyPressCallbackCommand; }
};

// The key and delete observers of the widgets adopted on one interactor at one
// priority, in the order they were added: VTK's order among them.
class KeyRelay
{
public:
    static void adopt(vtkInteractorObserver *widget)
    {
        vtkRenderWindowInteractor *interactor = widget ? widget->GetInteractor() : nullptr;
        if (!interactor)
            return;
        unsigned long &charTag = widget->*KeyObserverMembers::charTag();
        unsigned long &deleteTag = widget->*KeyObserverMembers::deleteTag();
        if (charTag == 0 && deleteTag == 0)
            return;
        // Just added, so near the start of a list that holds no other markup's.
        interactor->RemoveObserver(charTag);
        interactor->RemoveObserver(deleteTag);
        charTag = deleteTag = 0; // VTK's own "none": its removal on detaching finds nothing
        of(interactor, widget->GetPriority())->add(widget);
    }

private:
    struct Entry
    {
        vtkWeakPointer<vtkInteractorObserver> widget;
        vtkObjectBase *key; // the widget's address, to forget it once it is gone
        uint64_t serial;
    };
    using Owner = std::pair<const KeyRelay *, uint64_t>;

    static KeyRelay *of(vtkRenderWindowInteractor *interactor, float priority)
    {
        KeyRelay *&r = registry()[{interactor, priority}];
        if (!r)
            r = new KeyRelay(interactor, priority);
        return r;
    }
    static std::map<std::pair<vtkRenderWindowInteractor *, float>, KeyRelay *> &registry()
    {
        static std::map<std::pair<vtkRenderWindowInteractor *, float>, KeyRelay *> relays;
        return relays;
    }
    // The relay entry that holds each widget's observers now: a widget adopted
    // again (after a detach, at another priority) leaves its older entry behind.
    static std::unordered_map<vtkObjectBase *, Owner> &owners()
    {
        static std::unordered_map<vtkObjectBase *, Owner> all;
        return all;
    }

    KeyRelay(vtkRenderWindowInteractor *i, float p) : interactor(i), priority(p)
    {
        command = vtkSmartPointer<vtkCallbackCommand>::New();
        command->SetClientData(this);
        command->SetCallback(&KeyRelay::onEvent);
        i->AddObserver(vtkCommand::CharEvent, command, p);
        i->AddObserver(vtkCommand::DeleteEvent, command, p);
    }

    void add(vtkInteractorObserver *widget)
    {
        const uint64_t serial = nextSerial++;
        owners()[widget] = {this, serial};
        entries.push_back({widget, widget, serial});
        if (entries.size() >= compactAt && depth == 0)
            compact();
    }

    // The widget is alive, still attached here and its observers still this entry's.
    bool holds(const Entry &e) const
    {
        vtkInteractorObserver *w = e.widget;
        if (!w || w->GetInteractor() != interactor || w->*KeyObserverMembers::charTag() != 0)
            return false;
        const auto it = owners().find(w);
        return it != owners().end() && it->second == Owner{this, e.serial};
    }

    void forget(const Entry &e)
    {
        const auto it = owners().find(e.key);
        if (it != owners().end() && it->second == Owner{this, e.serial})
            owners().erase(it);
    }

    void compact()
    {
        std::vector<Entry> kept;
        kept.reserve(entries.size());
        for (const Entry &e : entries) {
            if (holds(e))
                kept.push_back(e);
            else
                forget(e);
        }
        entries.swap(kept);
        compactAt = std::max<size_t>(64, 2 * entries.size());
    }

    static void onEvent(vtkObject *, unsigned long event, void *clientData, void *callData)
    {
        auto *self = static_cast<KeyRelay *>(clientData);
        self->handOut(event, callData);
        if (event == vtkCommand::DeleteEvent)
            self->interactorGone();
    }

    // As VTK's list does: each in turn, until one sets its command's abort flag;
    // widgets adopted meanwhile wait for the next event.
    void handOut(unsigned long event, void *callData)
    {
        ++depth;
        const size_t n = entries.size();
        for (size_t k = 0; k < n && interactor; ++k) {
            const Entry e = entries[k];
            if (!holds(e))
                continue;
            vtkSmartPointer<vtkInteractorObserver> widget = e.widget.GetPointer();
            vtkCallbackCommand *widgetCommand = widget->*KeyObserverMembers::command();
            widgetCommand->SetAbortFlag(0);
            widgetCommand->Execute(interactor, event, callData);
            if (widgetCommand->GetAbortFlag()) {
                command->SetAbortFlag(1);
                break;
            }
        }
        --depth;
    }

    void interactorGone()
    {
        registry().erase({interactor, priority});
        for (const Entry &e : entries)
            forget(e);
        delete this;
    }

    vtkRenderWindowInteractor *interactor; // not owned
    const float priority;
    vtkSmartPointer<vtkCallbackCommand> command;
    std::vector<Entry> entries;
    size_t compactAt = 64;
    uint64_t nextSerial = 1;
    int depth = 0;
};

// The event ids VTK names: the ones a widget's translator can observe.
const std::vector<unsigned long> &namedEvents()
{
    static const std::vector<unsigned long> ids = [] {
        std::vector<unsigned long> all;
        for (unsigned long e = 1; e < vtkCommand::UserEvent; ++e)
            if (vtkCommand::GetEventIdFromString(vtkCommand::GetStringFromEventId(e)) == e)
                all.push_back(e);
        return all;
    }();
    return ids;
}

// Above every event id VTK and the program use: the ids that ask an interactor
// whether a widget holds its focus.
constexpr unsigned long kFirstProbeEvent = vtkCommand::UserEvent + 0x40000000UL;

} // namespace

class zelMarkupEventRelay
{
public:
    struct Entry
    {
        vtkSmartPointer<vtkAbstractWidget> port;
        vtkCallbackCommand *command = nullptr; // the widget's, not owned
        std::vector<unsigned long> events;
        uint64_t serial = 0;
        bool dead = false;
        // Observed on the interactor itself (it took the last event it was given).
        std::vector<unsigned long> nativeTags;
        unsigned long probe = 0;
        std::list<Entry>::iterator self;
    };

    using Key = std::pair<vtkRenderWindowInteractor *, float>;

    static zelMarkupEventRelay *of(vtkRenderWindowInteractor *interactor, float priority)
    {
        auto &all = registry();
        auto it = all.find({interactor, priority});
        if (it != all.end())
            return it->second;
        auto *r = new zelMarkupEventRelay(interactor, priority);
        all[{interactor, priority}] = r;
        return r;
    }
    static std::map<Key, zelMarkupEventRelay *> &registry()
    {
        static std::map<Key, zelMarkupEventRelay *> relays;
        return relays;
    }

    Entry *join(vtkAbstractWidget *port, vtkCallbackCommand *command)
    {
        Entry e;
        e.port = port;
        e.command = command;
        e.serial = nextSerial++;
        for (unsigned long id : namedEvents())
            if (port->HasObserver(id, command))
                e.events.push_back(id);
        for (unsigned long id : e.events)
            observe(id);
        entries.push_back(std::move(e));
        entries.back().self = std::prev(entries.end());
        ++live;
        return &entries.back();
    }

    void leave(Entry *e)
    {
        if (!e || e->dead)
            return;
        leaveNative(*e);
        e->dead = true;
        --live;
        // While an event is handed round the list stays as it is.
        if (depth == 0)
            entries.erase(e->self);
        retireIfEmpty();
    }

    vtkRenderWindowInteractor *interactor; // not owned; null once it is gone
    const float priority;

private:
    zelMarkupEventRelay(vtkRenderWindowInteractor *i, float p) : interactor(i), priority(p)
    {
        command = vtkSmartPointer<vtkCallbackCommand>::New();
        command->SetClientData(this);
        command->SetCallback(&zelMarkupEventRelay::onEvent);
        sentinel = vtkSmartPointer<vtkCallbackCommand>::New();
        sentinel->SetClientData(this);
        sentinel->SetCallback(&zelMarkupEventRelay::onProbe);
        deleteTag = i->AddObserver(vtkCommand::DeleteEvent, command, p);
    }
    ~zelMarkupEventRelay()
    {
        if (interactor) {
            interactor->RemoveObserver(deleteTag);
            for (const auto &o : observed)
                interactor->RemoveObserver(o.second);
        }
    }

    void observe(unsigned long id)
    {
        if (!interactor || observed.count(id))
            return;
        observed[id] = interactor->AddObserver(id, command, priority);
    }

    // A relay lasts as long as its interactor: markups come and go by the
    // thousand, and each relay's observers would be walked in and out again.
    void retireIfEmpty()
    {
        if (live > 0 || depth > 0 || interactor)
            return;
        delete this;
    }

    static void onEvent(vtkObject *, unsigned long event, void *clientData, void *callData)
    {
        auto *self = static_cast<zelMarkupEventRelay *>(clientData);
        if (event == vtkCommand::DeleteEvent) {
            self->interactorGone();
            return;
        }
        self->dispatch(event, callData);
    }
    static void onProbe(vtkObject *, unsigned long, void *clientData, void *)
    {
        static_cast<zelMarkupEventRelay *>(clientData)->probeAnswered = true;
    }

    void interactorGone()
    {
        registry().erase({interactor, priority});
        for (Entry &e : entries)
            e.nativeTags.clear();
        native = 0;
        observed.clear();
        interactor = nullptr;
        retireIfEmpty();
    }

    // The widget's command on the interactor for each of its events, and for a
    // probe event of its own.
    void goNative(Entry &e)
    {
        if (!interactor || !e.nativeTags.empty())
            return;
        for (unsigned long id : e.events)
            e.nativeTags.push_back(interactor->AddObserver(id, e.command, priority));
        e.probe = kFirstProbeEvent + (probeCounter++ & 0xFFFFFFUL);
        e.nativeTags.push_back(interactor->AddObserver(e.probe, e.command, priority));
        ++native;
    }
    void leaveNative(Entry &e)
    {
        if (e.nativeTags.empty())
            return;
        if (interactor)
            for (unsigned long tag : e.nativeTags)
                interactor->RemoveObserver(tag);
        e.nativeTags.clear();
        --native;
    }
    // VTK hands an event only to the focus holder's observers when it observes
    // that event: the widget holds the focus when its probe event reaches it alone.
    bool holdsFocus(const Entry &e)
    {
        if (!interactor)
            return false;
        probeAnswered = false;
        const unsigned long tag = interactor->AddObserver(e.probe, sentinel, -1.0f);
        interactor->InvokeEvent(e.probe, nullptr);
        interactor->RemoveObserver(tag);
        return !probeAnswered;
    }

    void dispatch(unsigned long event, void *callData)
    {
        ++depth;
        if (native > 0)
            for (Entry &e : entries)
                if (!e.dead && !e.nativeTags.empty() && !holdsFocus(e))
                    leaveNative(e);
        // Widgets switched on while the event is handed round wait for the next
        // one, as observers added during an event do.
        const uint64_t limit = nextSerial;
        const auto takes = [&](Entry &e) {
            if (e.dead || e.serial >= limit || !e.nativeTags.empty())
                return false;
            if (!e.port->HasObserver(event, e.command))
                return false;
            vtkSmartPointer<vtkAbstractWidget> port = e.port;
            if (!port->InvokeEvent(event, callData))
                return false;
            if (!e.dead)
                goNative(e);
            command->SetAbortFlag(1);
            return true;
        };
        if (isPress(event) || isKey(event)) {
            // One placement at a time, and it takes the press or key before any
            // finished markup; those take it only on the slice shown.
            bool taken = false;
            for (Entry &e : entries)
                if (!e.dead && pending(e) && (taken = takes(e)))
                    break;
            for (Entry &e : entries) {
                if (taken)
                    break;
                if (!e.dead && !pending(e) && onSliceShown(e))
                    taken = takes(e);
            }
        } else {
            for (Entry &e : entries)
                if (takes(e))
                    break;
        }
        --depth;
        if (depth == 0) {
            entries.remove_if([](const Entry &e) { return e.dead; });
            retireIfEmpty();
        }
    }

    static bool isPress(unsigned long event)
    {
        return event == vtkCommand::LeftButtonPressEvent || event == vtkCommand::MiddleButtonPressEvent ||
               event == vtkCommand::RightButtonPressEvent;
    }
    static bool isKey(unsigned long event)
    {
        return event == vtkCommand::KeyPressEvent || event == vtkCommand::KeyReleaseEvent ||
               event == vtkCommand::CharEvent;
    }
    // The widget behind an entry: its command's client data.
    static vtkAbstractWidget *widgetOf(const Entry &e)
    {
        return e.command ? static_cast<vtkAbstractWidget *>(e.command->GetClientData()) : nullptr;
    }
    static bool pending(const Entry &e)
    {
        zelMarkupTag *tag = markupTag(widgetOf(e));
        return tag && tag->placementPending();
    }
    // In a slice view a finished markup takes a press only when its handle
    // nearest to the press lies on the slice shown: one in front of or behind
    // the slice would pick its handle in display space and take the clicks
    // meant for the slice.
    bool onSliceShown(const Entry &e) const
    {
        vtkAbstractWidget *widget = widgetOf(e);
        zelMarkupTag *tag = markupTag(widget);
        MarkupHost *host = MarkupHost::current;
        double origin[3], normal[3];
        if (!tag || !host || !interactor || !host->slicePlane(interactor, origin, normal) ||
            vtkMath::Normalize(normal) == 0.0)
            return true;
        std::vector<std::array<double, 3>> points;
        tag->handlePoints(points);
        const int *at = interactor->GetEventPosition();
        vtkRenderer *renderer = widget->GetCurrentRenderer();
        if (!renderer)
            renderer = interactor->FindPokedRenderer(at[0], at[1]);
        if (points.empty() || !renderer)
            return true;
        double nearest = -1, offPlane = 0;
        for (const auto &p : points) {
            renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
            renderer->WorldToDisplay();
            const double *d = renderer->GetDisplayPoint();
            const double dx = d[0] - at[0], dy = d[1] - at[1], d2 = dx * dx + dy * dy;
            if (nearest < 0 || d2 < nearest) {
                nearest = d2;
                const double q[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
                offPlane = std::abs(vtkMath::Dot(q, normal));
            }
        }
        return offPlane <= host->sliceTolerance(interactor);
    }

    vtkSmartPointer<vtkCallbackCommand> command, sentinel;
    std::list<Entry> entries;
    std::map<unsigned long, unsigned long> observed; // event id -> tag on the interactor
    unsigned long deleteTag = 0;
    uint64_t nextSerial = 0;
    unsigned long probeCounter = 0;
    int live = 0, native = 0, depth = 0;
    bool probeAnswered = false;
};

namespace {
thread_local const zelMarkupPriorityScope *innermostScope = nullptr;
} // namespace

zelMarkupPriorityScope::zelMarkupPriorityScope(float p) : priority(p), outer(innermostScope) { innermostScope = this; }

zelMarkupPriorityScope::~zelMarkupPriorityScope() { innermostScope = outer; }

const float *zelMarkupPriorityScope::current() { return innermostScope ? &innermostScope->priority : nullptr; }

zelMarkupRelaySlot::zelMarkupRelaySlot() = default;

zelMarkupRelaySlot::~zelMarkupRelaySlot()
{
    if (relay)
        relay->leave(static_cast<zelMarkupEventRelay::Entry *>(entry));
}

namespace relay {

void run(vtkAbstractWidget *widget, vtkAbstractWidget *&parent, vtkCallbackCommand *command, zelMarkupRelaySlot &slot,
         const std::function<void()> &base, bool switchingOn)
{
    const auto runBase = [&] {
        const StagedProps staged(switchingOn ? widget->GetInteractor() : nullptr);
        base();
    };
    if (parent && parent != slot.port) {
        // A child of another widget takes its events from there.
        runBase();
        return;
    }
    if (!slot.port)
        slot.port = vtkSmartPointer<zelMarkupEventPort>::New();
    const bool wasOn = slot.relay != nullptr;
    const float wasPriority = widget->GetPriority();
    vtkRenderWindowInteractor *wasInteractor = widget->GetInteractor();
    parent = slot.port;
    runBase();
    parent = nullptr;
    vtkRenderWindowInteractor *interactor = widget->GetInteractor();
    const bool on = widget->GetEnabled() && interactor;
    // VTK re-adds a widget's events (at the end of their priority) only when it
    // is switched on or its priority changes; otherwise it keeps its place.
    if (wasOn && on && interactor == wasInteractor && widget->GetPriority() == wasPriority)
        return;
    if (slot.relay) {
        slot.relay->leave(static_cast<zelMarkupEventRelay::Entry *>(slot.entry));
        slot.relay = nullptr;
        slot.entry = nullptr;
    }
    if (on) {
        slot.relay = zelMarkupEventRelay::of(interactor, widget->GetPriority());
        slot.entry = slot.relay->join(slot.port, command);
    }
}

void adoptKeyObservers(vtkInteractorObserver *widget) { KeyRelay::adopt(widget); }

} // namespace relay

} // namespace TVX
