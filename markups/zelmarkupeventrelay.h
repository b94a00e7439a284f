#pragma once
// Markup widgets come in thousands, and VTK gives each a dozen observers on its
// view's interactor, kept in one list sorted by priority that every insertion
// and removal walks: n markups would cost n^2 to switch on. A markup widget
// instead takes its translated events through a port of its own, and one relay
// per interactor and priority observes the interactor and hands each event to
// the ports in the order VTK would have (the order the widgets were switched
// on), stopping at the first that takes it. A widget that took an event is
// observed on the interactor itself until it has let go of the interactor's
// focus, so a drag or a placement still gets its events alone.
#include <vtkAbstractWidget.h>
#include <vtkAngleWidget.h>
#include <vtkCaptionWidget.h>
#include <vtkDistanceWidget.h>
#include <vtkHandleWidget.h>
#include <vtkLineWidget2.h>
#include <vtkSeedWidget.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <list>
#include <type_traits>
#include <vector>

class vtkCallbackCommand;
class vtkRenderWindowInteractor;

namespace TVX {

class zelMarkupEventRelay;

// What a relayed widget keeps: its port and, while it is on, its place in a relay.
struct zelMarkupRelaySlot
{
    zelMarkupRelaySlot();
    ~zelMarkupRelaySlot();
    zelMarkupRelaySlot(const zelMarkupRelaySlot &) = delete;
    zelMarkupRelaySlot &operator=(const zelMarkupRelaySlot &) = delete;

    vtkSmartPointer<vtkAbstractWidget> port;
    zelMarkupEventRelay *relay = nullptr; // not owned
    void *entry = nullptr;                // the relay's record of the widget
};

namespace relay {
// The base class's SetEnabled or SetPriority, run with the widget's events going
// to its port (parent is the widget's Parent member); the widget joins, leaves or
// moves between relays as its state and priority say. `switchingOn`: the widget is
// off and is being switched on.
void run(vtkAbstractWidget *widget, vtkAbstractWidget *&parent, vtkCallbackCommand *command, zelMarkupRelaySlot &slot,
         const std::function<void()> &base, bool switchingOn = false);

// VTK gives every widget attached to an interactor, the handle widgets inside a
// markup widget too, a key and a delete observer on it, inserted into the same
// list: the widget's two move to one relay per interactor and priority, which
// hands those events to them in the order VTK would. Nothing to do for a widget
// not attached or moved already.
void adoptKeyObservers(vtkInteractorObserver *widget);
} // namespace relay

// While it lives, the markup widgets built on this thread take the priority
// from the start, whatever their constructors set: VTK adds a widget's
// observers when it is attached and again at every change of priority, and each
// addition walks the interactor's list. The manager that names the final
// priority right after the widget is built opens one around the building.
class zelMarkupPriorityScope
{
public:
    explicit zelMarkupPriorityScope(float priority);
    ~zelMarkupPriorityScope();
    zelMarkupPriorityScope(const zelMarkupPriorityScope &) = delete;
    zelMarkupPriorityScope &operator=(const zelMarkupPriorityScope &) = delete;
    // The innermost scope's priority, or null outside any.
    static const float *current();

private:
    float priority;
    const zelMarkupPriorityScope *outer;
};

// The widget base of every markup kind shown in the views.
template <class Base>
class zelRelayedWidget : public Base
{
public:
    void SetEnabled(int enabling) override
    {
        relay::run(this, this->Parent, this->EventCallbackCommand, relaySlot, [&] { Base::SetEnabled(enabling); },
                   enabling && !this->Enabled);
        adoptKeyObservers();
    }
    void SetPriority(float priority) override
    {
        if (const float *named = zelMarkupPriorityScope::current())
            priority = *named;
        relay::run(this, this->Parent, this->EventCallbackCommand, relaySlot, [&] { Base::SetPriority(priority); });
    }
    void SetInteractor(vtkRenderWindowInteractor *interactor) override
    {
        if (const float *named = zelMarkupPriorityScope::current())
            SetPriority(*named);
        Base::SetInteractor(interactor);
        adoptKeyObservers();
    }

protected:
    // This widget's key observers and its handle widgets' (attached when it is
    // switched on) go to the relay.
    void adoptKeyObservers()
    {
        relay::adoptKeyObservers(this);
        if constexpr (std::is_base_of_v<vtkDistanceWidget, Base>) {
            relay::adoptKeyObservers(this->Point1Widget);
            relay::adoptKeyObservers(this->Point2Widget);
        } else if constexpr (std::is_base_of_v<vtkAngleWidget, Base>) {
            relay::adoptKeyObservers(this->Point1Widget);
            relay::adoptKeyObservers(this->CenterWidget);
            relay::adoptKeyObservers(this->Point2Widget);
        } else if constexpr (std::is_base_of_v<vtkLineWidget2, Base>) {
            relay::adoptKeyObservers(this->Point1Widget);
            relay::adoptKeyObservers(this->Point2Widget);
            relay::adoptKeyObservers(this->LineHandle);
        } else if constexpr (std::is_base_of_v<vtkCaptionWidget, Base>) {
            relay::adoptKeyObservers(this->HandleWidget);
        } else if constexpr (std::is_base_of_v<vtkSeedWidget, Base>) {
            for (int i = 0; vtkHandleWidget *seed = this->GetSeed(i); ++i)
                relay::adoptKeyObservers(seed);
        }
    }

    ~zelRelayedWidget() override
    {
        // VTK's destructors would switch the widget off on the interactor itself.
        if (this->Enabled)
            relay::run(this, this->Parent, this->EventCallbackCommand, relaySlot, [&] { Base::SetEnabled(0); });
    }

private:
    zelMarkupRelaySlot relaySlot;
};

} // namespace TVX
