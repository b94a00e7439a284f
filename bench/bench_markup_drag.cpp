// Dragging a markup point in the layout manager's four markup views against
// rendering the same four views bare, measured in one run.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_markup_drag [--small] [--check] [google-benchmark flags]
//
// The layout manager on an 800 x 800 frame in layout 3 "Four Up" (four views of
// about 400 x 400), a volume made current (128^3 for the angle; 512^3 for the
// ruler, 128^3 with --small), a markup host answering from the layout manager.
// (a) Angle: a placed angle, point 1 pressed in the axial view and moved 200
// times (200 Interaction events); reference: Render() of the four windows.
// (b) Ruler: a placed ruler, end point 1 pressed in the axial view and moved 20
// times (the four widgets synced, the others rendered); reference: the four
// windows rendered bare once each. Ours and the reference take turns step by step.
// (c) Polyline: a continuous stroke of 500 moves in the axial view (below).
// Targets: (a) <= 1.15 x, (b) <= 1.2 x the reference, and every view rendered
// exactly once per step; (c) the chain in all four views, the last moves at most
// 100 ms each. --check exits 1 when one misses.
#include "benchviews.h"

#include "app/startup.h"
#include "data/zelvolume.h"
#include "gui/zelqlayoutmanager.h"
#include "markups/zelmarkuphost.h"
#include "markups/zelmarkupmanagers.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>

#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace TVX;

namespace {

using namespace qvbench;

constexpr int AngleSteps = 200;
// Each 512^3 step renders the volume view twice; fewer steps keep the run short.
constexpr int RulerSteps = 20;
bool g_small = false;

struct Result
{
    Samples ours, reference;
    std::array<double, 4> rendersPerStep{};
};
std::map<std::string, Result> g_results;

// What the main window answers, from the layout manager alone.
struct LayoutHost : MarkupHost
{
    zelQLayoutManager *layout = nullptr;
    QLabel position;
    vtkRenderer *volumeRenderer() override { return layout->volumeWindow->renderer(); }
    bool selectedVolumeSize(double size[3]) override
    {
        zelVolume *v = firstSelectedVolume(layout->volumeWindow->volumeList);
        if (v)
            v->physicalSize(size);
        return v != nullptr;
    }
    void updatePositionLabel(const double p[3]) override
    {
        position.setText(QString("Pos: %1, %2, %3").arg(p[0]).arg(p[1]).arg(p[2]));
    }
    void updateProjectTree(int) override {}
};

// Display position of a world point in a view.
std::array<int, 2> displayOf(vtkRenderer *renderer, const double p[3])
{
    renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    renderer->WorldToDisplay();
    const double *d = renderer->GetDisplayPoint();
    return {int(d[0] + 0.5), int(d[1] + 0.5)};
}

// The layout manager on an 800 x 800 frame in "Four Up" with an n^3 volume
// current and a markup host installed, for one run; the axial view's centre.
struct FourViews
{
    explicit FourViews(int n) : m(new zelQLayoutManager(&frame))
    {
        frame.resize(800, 818);
        m->applyLayout(zelQLayoutManager::FourUp);
        frame.show();
        waitExposed(frame);
        host.layout = m;
        MarkupHost::current = &host;
        showLayoutVolume(m, n);
        axial = m->sliceViewsManager->sliceWindows[2];
        const double *b = axial->viewer->GetImageActor()->GetBounds();
        centre[0] = (b[0] + b[1]) / 2;
        centre[1] = (b[2] + b[3]) / 2;
        centre[2] = b[5];
    }
    ~FourViews()
    {
        MarkupHost::current = nullptr;
        m->sliceViewsManager->clearVolume();
        delete m;
    }
    QWidget frame;
    zelQLayoutManager *m;
    LayoutHost host;
    zelSliceWindow *axial = nullptr;
    double centre[3] = {0, 0, 0};
};

// Places the kind's markup through `place` (returns point 1's world position)
// and drags that point in the axial view.
void drag(benchmark::State &state, const std::string &name, int n, int steps,
          const std::function<void(zelQLayoutManager *, const double centre[3], double point1[3])> &place)
{
    for (auto _ : state) {
        FourViews four(n);
        zelQLayoutManager *m = four.m;
        zelSliceWindow *axial = four.axial;
        double point1[3];
        place(m, four.centre, point1);
        drainEvents();

        zelRenderingWindow *views[4] = {m->sliceViewsManager->sliceWindows[0], m->sliceViewsManager->sliceWindows[1],
                                        axial, m->volumeWindow};
        Result &r = g_results[name];
        // The counters are removed before the views are.
        auto renders = std::make_unique<RenderCounts>(std::vector<vtkRenderWindow *>{
            views[0]->renderWindow(), views[1]->renderWindow(), views[2]->renderWindow(), views[3]->renderWindow()});
        vtkRenderWindowInteractor *interactor = axial->interactor();
        std::array<int, 2> at = displayOf(axial->renderer(), point1);
        interactor->SetEventInformation(at[0], at[1]);
        interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
        interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
        int totals[4] = {};
        for (int i = 0; i < steps; ++i) {
            auto t0 = Clock::now();
            for (zelRenderingWindow *v : views)
                v->renderWindow()->Render();
            views[3]->renderWindow()->WaitForCompletion();
            r.reference.ms.push_back(elapsedMs(t0));

            renders->zero();
            const int dx = (i % 20) < 10 ? 1 : -1;
            at[0] += dx;
            t0 = Clock::now();
            interactor->SetEventInformation(at[0], at[1]);
            interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
            views[3]->renderWindow()->WaitForCompletion();
            r.ours.ms.push_back(elapsedMs(t0));
            for (int k = 0; k < 4; ++k)
                totals[k] += (*renders)[k];
        }
        interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
        for (int k = 0; k < 4; ++k)
            r.rendersPerStep[k] = double(totals[k]) / steps;
        renders.reset();
        state.SetIterationTime(r.ours.median() / 1000.0);
    }
}

void dragAngle(benchmark::State &state)
{
    drag(state, "Angle point drag (128^3)", 128, AngleSteps, [](zelQLayoutManager *m, const double c[3], double p1[3]) {
        auto *angles = static_cast<zelAngleWidget3DManager *>(m->managerTable[zelQLayoutManager::AngleManager]);
        const std::array<double, 3> point1 = {c[0] + 20, c[1] + 20, c[2]};
        angles->createPlaced({{point1, {c[0] - 20, c[1] + 20, c[2]}, {c[0], c[1], c[2]}}});
        std::copy(point1.begin(), point1.end(), p1);
    });
}

void dragRuler(benchmark::State &state)
{
    const int n = g_small ? 128 : 512;
    drag(state, g_small ? "Ruler end drag (128^3)" : "Ruler end drag (512^3)", n, RulerSteps,
         [](zelQLayoutManager *m, const double c[3], double p1[3]) {
             auto *rulers =
                 static_cast<zelDistanceWidget3DManager *>(m->managerTable[zelQLayoutManager::DistanceManager]);
             const std::array<double, 3> point1 = {c[0] - 20, c[1], c[2]};
             rulers->createPlaced({{point1, {c[0] + 20, c[1], c[2]}}});
             std::copy(point1.begin(), point1.end(), p1);
         });
}

// (c) A continuous polyline stroke of StrokeNodes mouse moves in the axial view
// (128^3): every move adds a node and re-initialises the three other views
// from the whole node list, so the cost of a move grows with the chain.
constexpr int StrokeNodes = 500;
constexpr double StrokeLastNodeTargetMs = 100;
struct StrokeResult
{
    Samples first, last; // per-move times of the first and the last 50 nodes
    double totalMs = 0;
    std::array<int, 4> nodes{};
};
StrokeResult g_stroke;

void strokePolyline(benchmark::State &state)
{
    for (auto _ : state) {
        FourViews four(128);
        zelQLayoutManager *m = four.m;
        auto *contours = static_cast<zelContourWidgetManager *>(m->managerTable[zelQLayoutManager::ContourManager]);
        MarkupWidgetGroup *g = contours->createByMouseClicks();
        contours->setSelectedContinuousDraw(true);
        zelSliceWindow *axial = four.axial;
        const std::array<int, 2> c = displayOf(axial->renderer(), four.centre);
        vtkRenderWindowInteractor *interactor = axial->interactor();
        drainEvents();

        // Rows of 250 pixels, 20 pixels apart: never back near the first node.
        const int x0 = c[0] - 125, y0 = c[1] - 60;
        interactor->SetEventInformation(x0, y0);
        interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
        interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
        const auto start = Clock::now();
        for (int i = 1; i <= StrokeNodes; ++i) {
            const auto t0 = Clock::now();
            interactor->SetEventInformation(x0 + i % 250, y0 + 20 * (i / 250));
            interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
            m->volumeWindow->renderWindow()->WaitForCompletion();
            const double ms = elapsedMs(t0);
            if (i <= 50)
                g_stroke.first.ms.push_back(ms);
            else if (i > StrokeNodes - 50)
                g_stroke.last.ms.push_back(ms);
        }
        interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
        interactor->InvokeEvent(vtkCommand::RightButtonPressEvent);
        interactor->InvokeEvent(vtkCommand::RightButtonReleaseEvent);
        g_stroke.totalMs = elapsedMs(start);
        for (size_t i = 0; i < 4; ++i)
            g_stroke.nodes[i] = contours->widget(g, i)->contourRepresentation->GetNumberOfNodes();

        contours->deleteAll();
        state.SetIterationTime(g_stroke.totalMs / 1000.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Throw-away settings; no update check, no exit question.
    qvbench::BenchSettings config;
    bool check = false;
    std::unique_ptr<QApplication> app = qvbench::startViewBench(argc, argv, check, g_small);
    qvbench::writeBenchMainWindowSettings();

    for (auto *f : {&dragAngle, &dragRuler})
        benchmark::RegisterBenchmark(f == &dragAngle ? "AngleDrag" : "RulerDrag", f)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PolylineStroke", &strokePolyline)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    bool missed = false;
    std::printf("\nSummary (angle %d steps, ruler %d steps, four views of about 400 x 400)\n", AngleSteps, RulerSteps);
    const std::map<std::string, double> targets = {{"Angle", 1.15}, {"Ruler", 1.2}};
    for (auto &[name, r] : g_results) {
        const double target = targets.at(name.substr(0, 5));
        const double ratio = r.ours.median() / std::max(1e-9, r.reference.median());
        bool once = true;
        for (double x : r.rendersPerStep)
            once = once && x == 1.0;
        const bool ok = ratio <= target && once;
        missed = missed || !ok;
        std::printf("  %-26s median %7.2f ms, four bare renders %7.2f ms\n", name.c_str(), r.ours.median(),
                    r.reference.median());
        std::printf("    renders per step: sagittal %.2f, coronal %.2f, axial %.2f, volume %.2f\n",
                    r.rendersPerStep[0], r.rendersPerStep[1], r.rendersPerStep[2], r.rendersPerStep[3]);
        std::printf("    -> %.3f x reference (target <= %.2f), one render per view: %s; %s\n", ratio, target,
                    once ? "yes" : "no", ok ? "ok" : "MISSED");
    }
    // The stroke: every view holds the whole chain, the last nodes stay interactive.
    if (!g_stroke.first.ms.empty()) {
        // A move onto the previous node's pixel adds none: nearly one node per move.
        bool complete = g_stroke.nodes[2] >= StrokeNodes * 95 / 100;
        for (int n : g_stroke.nodes)
            complete = complete && n == g_stroke.nodes[2];
        const bool ok = complete && g_stroke.last.median() <= StrokeLastNodeTargetMs;
        missed = missed || !ok;
        std::printf("  Polyline stroke (128^3)    %d moves in %.2f s; per move: first 50 median %.2f ms, "
                    "last 50 median %.2f ms\n",
                    StrokeNodes, g_stroke.totalMs / 1000.0, g_stroke.first.median(), g_stroke.last.median());
        std::printf("    nodes: sagittal %d, coronal %d, axial %d, volume %d\n", g_stroke.nodes[0], g_stroke.nodes[1],
                    g_stroke.nodes[2], g_stroke.nodes[3]);
        std::printf("    -> every view holds the chain: %s; last nodes <= %.0f ms: %s\n", complete ? "yes" : "no",
                    StrokeLastNodeTargetMs, ok ? "ok" : "MISSED");
    }
    benchmark::Shutdown();
    return check && missed ? 1 : 0;
}
