/*
 * Builds a small offscreen scene in which markup managers can be driven without an application
 * around them. Constructing Views renders each view once and can make its FakeHost the current
 * markup host; attach then gives the four interactors to a manager, and click sends move, press
 * and release through one of them so that its observers react. The outcome is read from the calls
 * the host recorded and from renders, once resetRenders has dropped the earlier counts. Declare
 * the manager after Views, so that it is destroyed while the interactors and the host still exist.
 */
#pragma once
// Four small views (sagittal, coronal, axial, volume order) looking down -z at
// a plane at z = 0, a fake markup host that counts what the callbacks report,
// clicks delivered as the interactor's own events, and render counters.
#include "markups/zelmarkuphost.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <vector>

namespace markuptest {

struct FakeHost : TVX::MarkupHost
{
    vtkRenderer *renderer = nullptr;
    bool hasVolume = false;
    double volumeSize[3] = {0, 0, 0};
    std::vector<int> treeCalls;
    std::vector<std::array<double, 3>> positions;

    vtkRenderer *volumeRenderer() override { return renderer; }
    // The size is written even when the result is false, so a test sets hasVolume and volumeSize
    // independently.
    bool selectedVolumeSize(double size[3]) override
    {
        for (int i = 0; i < 3; ++i)
            size[i] = volumeSize[i];
        return hasVolume;
    }
    void updatePositionLabel(const double p[3]) override { positions.push_back({p[0], p[1], p[2]}); }
    void updateProjectTree(int typeFlag) override { treeCalls.push_back(typeFlag); }
};

struct View
{
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    vtkSmartPointer<vtkGenericRenderWindowInteractor> interactor =
        vtkSmartPointer<vtkGenericRenderWindowInteractor>::New();
    vtkSmartPointer<vtkCallbackCommand> counter = vtkSmartPointer<vtkCallbackCommand>::New();
    int renders = 0;
};

// A 40 x 40 plane at z = 0 in the middle of each view; the corners show the background.
struct Views
{
    // With install false the current host is left as it was, for callbacks that run without one.
    // The render counters and the current host hold addresses inside this object, so it must not
    // be copied or moved.
    explicit Views(bool install = true)
    {
        for (View &v : views) {
            v.window->SetSize(200, 200);
            v.window->SetOffScreenRendering(1);
            v.window->AddRenderer(v.renderer);
            v.interactor->SetRenderWindow(v.window);
            v.interactor->SetInteractorStyle(vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New());
            v.interactor->Initialize();
            addPlane(v.renderer, 0);
            // At VTK's default view angle of 30 degrees the view is 2 * 100 * tan(15) = 53.6 units
            // high at z = 0. Over 200 pixels that is about 0.27 units each, so the plane covers
            // roughly pixels 25 to 175.
            v.renderer->GetActiveCamera()->SetPosition(0, 0, 100);
            v.renderer->GetActiveCamera()->SetFocalPoint(0, 0, 0);
            v.renderer->GetActiveCamera()->SetViewUp(0, 1, 0);
            // A box wider than the plane keeps props that are added later, such as a second plane
            // at z = 7, inside the clipping range.
            v.renderer->ResetCameraClippingRange(-60, 60, -60, 60, -60, 60);
            v.counter->SetClientData(&v.renders);
            v.counter->SetCallback([](vtkObject *, unsigned long, void *data, void *) { ++*static_cast<int *>(data); });
            v.window->AddObserver(vtkCommand::EndEvent, v.counter);
            v.window->Render();
        }
        host.renderer = views[3].renderer;
        if (install)
            TVX::MarkupHost::current = &host;
    }
    // Clears the pointer whether or not this object set it, so two Views must not be alive
    // together.
    ~Views() { TVX::MarkupHost::current = nullptr; }

    static void addPlane(vtkRenderer *renderer, double z)
    {
        auto plane = vtkSmartPointer<vtkPlaneSource>::New();
        plane->SetOrigin(-20, -20, z);
        plane->SetPoint1(20, -20, z);
        plane->SetPoint2(-20, 20, z);
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(plane->GetOutputPort());
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        renderer->AddActor(actor);
    }

    template <class Manager>
    void attach(Manager &m)
    {
        for (View &v : views)
            m.addInteractor(v.interactor, 0.5);
    }

    void event(int view, unsigned long id, int x, int y)
    {
        vtkRenderWindowInteractor *i = views[view].interactor;
        // The position has to be stored first, because observers read it from the interactor while
        // InvokeEvent runs.
        i->SetEventInformation(x, y);
        i->InvokeEvent(id);
    }
    void click(int view, int x, int y)
    {
        // The move comes first so that a widget has followed the pointer to this spot before the
        // button goes down.
        event(view, vtkCommand::MouseMoveEvent, x, y);
        event(view, vtkCommand::LeftButtonPressEvent, x, y);
        event(view, vtkCommand::LeftButtonReleaseEvent, x, y);
    }
    void rightClick(int view, int x, int y)
    {
        event(view, vtkCommand::MouseMoveEvent, x, y);
        event(view, vtkCommand::RightButtonPressEvent, x, y);
        event(view, vtkCommand::RightButtonReleaseEvent, x, y);
    }
    // The display position of a world point in one of the views.
    std::array<int, 2> display(int view, const std::array<double, 3> &p)
    {
        vtkRenderer *r = views[size_t(view)].renderer;
        r->SetWorldPoint(p[0], p[1], p[2], 1);
        r->WorldToDisplay();
        const double *d = r->GetDisplayPoint();
        return {int(std::lround(d[0])), int(std::lround(d[1]))};
    }
    void resetRenders()
    {
        for (View &v : views)
            v.renders = 0;
    }
    std::array<int, 4> renders() const
    {
        return {views[0].renders, views[1].renders, views[2].renders, views[3].renders};
    }

    std::array<View, 4> views;
    FakeHost host;
};

} // namespace markuptest
