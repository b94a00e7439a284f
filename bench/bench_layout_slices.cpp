// Slice steps through the whole layout-manager path against the same viewer in a
// bare Qt widget, measured in one run.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_layout_slices [--small] [--check] [google-benchmark flags]
//
// Ours: the layout manager on a plain 600x600 frame in layout 9 "Axial Slice Only",
// a 512^3 volume (128^3 with --small) made current (setVolume, updateSliceControls),
// the managers' signals connected to the main window's slot bodies; (a) a
// MouseWheelForwardEvent invoked on the axial interactor, (b) the axial slider set
// to its value + 1; 100 steps each, each until the event queue is empty. Renders
// per step are counted for every view (1 axial, 0 for the hidden ones expected).
// Reference: vtkResliceImageViewer in a bare QVTKOpenGLNativeWidget with none of
// our code, shown beside ours; reference and both paths take turns step by step.
// The plain vtkRenderWindow ratio is printed beside it.
// Target: each path <= 1.15 x the reference. --check exits 1 when one misses.
#include "benchviews.h"

#include "app/startup.h"
#include "data/zelvolume.h"
#include "gui/zelqlayoutmanager.h"
#include "gui/zelqviewcontainerwidget.h"
#include "views/zelpolywindow.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVTKOpenGLNativeWidget.h>
#include <QWindow>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkResliceImageViewer.h>
#include <vtkSmartPointer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace TVX;

namespace {

using namespace qvbench;

constexpr int WindowSize = 600;
constexpr int Steps = 100;
bool g_small = false;

std::map<std::string, Samples> g_results;
std::map<std::string, std::vector<double>> g_rendersPerStep; // per path: sagittal, coronal, axial, volume, surface

// What the main window's slots do for these signals, on a label and the controls.
void connectSlotBodies(zelQLayoutManager *m, QLabel *position)
{
    zelSliceViewsManager *views = m->sliceViewsManager;
    auto oblique = [views] {
        return views->sliceWindows[0]->viewer->GetResliceMode() == vtkResliceImageViewer::RESLICE_OBLIQUE;
    };
    auto showPoint = [position](const double *p) {
        position->setText("Pos: " + QString::number(p[0], 'f', 3) + ", " + QString::number(p[1], 'f', 3) + ", "
                          + QString::number(p[2], 'f', 3) + " ");
    };
    QObject::connect(views, &zelSliceViewsManager::incrementSliceDepthChanged, [=](int plane, int sign) {
        if (zelVolume *v = views->currentVolume) {
            const int slice = qBound(0, v->currentSlice[plane] + sign, qMax(0, v->dimensions[plane] - 1));
            v->currentSlice[plane] = slice;
            zelQSliceViewContainerWidget *c = m->sliceContainer(plane);
            const bool a = c->sliceSlider->blockSignals(true);
            c->sliceSlider->setValue(slice);
            c->sliceSlider->blockSignals(a);
            const bool b = c->sliceSpinBox->blockSignals(true);
            c->sliceSpinBox->setValue(slice);
            c->sliceSpinBox->blockSignals(b);
        }
        if (oblique())
            if (const double *c = views->resliceCursorCenter(plane))
                showPoint(c);
    });
    QObject::connect(views, &zelSliceViewsManager::slicePositionChanged, [=](int plane) {
        if (oblique())
            return;
        const double *b = views->sliceWindows[plane]->viewer->GetImageActor()->GetBounds();
        const double corner[3] = {b[1], b[3], b[5]};
        showPoint(corner);
    });
    QObject::connect(views, &zelSliceViewsManager::currentSliceDepthChanged,
                     [=] { m->updateSliceControls(views->currentVolume); });
    QObject::connect(m, &zelQLayoutManager::sliceSliderPositionChanged, [=](int plane) {
        if (oblique())
            if (const double *c = views->resliceCursorCenter(plane))
                showPoint(c);
    });
}

// The three paths take turns step by step, so a loaded machine weighs on all alike.
void sliceSteps(benchmark::State &state, int n)
{
    for (auto _ : state) {
        auto referenceImage = volumeImage(n);
        QVTKOpenGLNativeWidget widget;
        vtkNew<vtkGenericOpenGLRenderWindow> window;
        widget.setRenderWindow(window);
        widget.resize(WindowSize, WindowSize);
        widget.move(0, 0);
        widget.show();
        waitExposed(widget);
        vtkNew<vtkResliceImageViewer> viewer;
        viewer->SetRenderWindow(window);
        viewer->SetupInteractor(window->GetInteractor());
        qvbench::showFirstAxialSlice(viewer.Get(), referenceImage);

        QWidget frame;
        frame.resize(WindowSize, WindowSize + 18);
        frame.move(WindowSize + 20, 0);
        auto *m = new zelQLayoutManager(&frame);
        m->applyLayout(zelQLayoutManager::AxialOnly);
        QLabel position;
        connectSlotBodies(m, &position);
        frame.show();
        waitExposed(frame);

        zelVolume *volume = showLayoutVolume(m, n);

        zelSliceWindow *axial = m->sliceViewsManager->sliceWindows[2];
        QSlider *slider = m->sliceContainer(2)->sliceSlider;
        zelRenderingWindow *views[5] = {m->sliceViewsManager->sliceWindows[0], m->sliceViewsManager->sliceWindows[1],
                                        axial, m->volumeWindow, m->polyWindow};
        // The counters are removed before the views are.
        auto renders = std::make_unique<RenderCounts>(std::vector<vtkRenderWindow *>{
            views[0]->renderWindow(), views[1]->renderWindow(), views[2]->renderWindow(), views[3]->renderWindow(),
            views[4]->renderWindow()});

        // Wheel steps go up, slider steps back down: every step shows another slice.
        volume->currentSlice[2] = Steps;
        axial->viewer->SetSlice(Steps);
        m->updateSliceControls(volume);
        drainEvents();
        int wheelRenders[5] = {}, sliderRenders[5] = {};
        Samples reference, wheel, sliderPath;
        auto timed = [](Samples &s, const std::function<void()> &step, vtkRenderWindow *w) {
            const auto t0 = Clock::now();
            step();
            drainEvents();
            w->WaitForCompletion();
            s.ms.push_back(elapsedMs(t0));
        };
        for (int i = 0; i < Steps; ++i) {
            timed(reference, [&] { viewer->IncrementSlice(1); }, window);
            renders->zero();
            timed(wheel, [&] { axial->interactor()->InvokeEvent(vtkCommand::MouseWheelForwardEvent); },
                  axial->renderWindow());
            for (int k = 0; k < 5; ++k)
                wheelRenders[k] += (*renders)[k];
            renders->zero();
            timed(sliderPath, [&] { slider->setValue(slider->value() - 1); }, axial->renderWindow());
            for (int k = 0; k < 5; ++k)
                sliderRenders[k] += (*renders)[k];
        }
        g_results["Slice step bare Qt widget (reference)"] = reference;
        g_results["Slice step layout (a) wheel"] = wheel;
        g_results["Slice step layout (b) slider"] = sliderPath;
        for (int k = 0; k < 5; ++k) {
            g_rendersPerStep["Slice step layout (a) wheel"].push_back(double(wheelRenders[k]) / Steps);
            g_rendersPerStep["Slice step layout (b) slider"].push_back(double(sliderRenders[k]) / Steps);
        }

        renders.reset();
        m->sliceViewsManager->clearVolume();
        delete m;
        state.SetIterationTime(wheel.median() / 1000.0);
    }
}

// The same viewer in a plain VTK window, for the ratio printed beside.
void plainWindowSteps(benchmark::State &state, int n)
{
    for (auto _ : state) {
        auto image = volumeImage(n);
        vtkNew<vtkRenderWindow> window;
        window->SetSize(WindowSize, WindowSize);
        vtkNew<vtkResliceImageViewer> viewer;
        viewer->SetRenderWindow(window);
        qvbench::showFirstAxialSlice(viewer.Get(), image);
        Samples s;
        for (int i = 0; i < Steps; ++i) {
            const auto t0 = Clock::now();
            viewer->IncrementSlice(1);
            window->WaitForCompletion();
            s.ms.push_back(elapsedMs(t0));
        }
        g_results["Slice step bare VTK window"] = s;
        state.SetIterationTime(s.median() / 1000.0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool check = false;
    std::unique_ptr<QApplication> app = qvbench::startViewBench(argc, argv, check, g_small);

    const int n = g_small ? 128 : 512;
    benchmark::RegisterBenchmark("SliceStep", [n](benchmark::State &s) { sliceSteps(s, n); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SliceStepPlainWindow", [n](benchmark::State &s) { plainWindowSteps(s, n); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    const std::string ref = "Slice step bare Qt widget (reference)";
    const std::string plain = "Slice step bare VTK window";
    bool missed = false;
    std::printf("\nSummary (%d^3 volume, %d steps)\n", n, Steps);
    auto row = [](const std::string &name) {
        std::printf("  %-40s median %8.2f ms\n", name.c_str(), g_results[name].median());
    };
    if (g_results.count(ref))
        row(ref);
    for (const char *path : {"Slice step layout (a) wheel", "Slice step layout (b) slider"}) {
        if (!g_results.count(path) || !g_results.count(ref))
            continue;
        row(path);
        const std::vector<double> &r = g_rendersPerStep[path];
        std::printf("    renders per step: sagittal %.2f, coronal %.2f, axial %.2f, volume %.2f, surface %.2f\n",
                    r[0], r[1], r[2], r[3], r[4]);
        const double ratio = g_results[path].median() / std::max(1e-9, g_results[ref].median());
        const double plainRatio = g_results.count(plain)
                                      ? g_results[path].median() / std::max(1e-9, g_results[plain].median())
                                      : 0.0;
        const bool ok = ratio <= 1.15;
        missed = missed || !ok;
        std::printf("    -> %.3f x reference (target <= 1.15) %s; %.3f x plain window\n", ratio,
                    ok ? "ok" : "MISSED", plainRatio);
    }
    benchmark::Shutdown();
    return check && missed ? 1 : 0;
}
