// Frame and slice-step times of our views against bare VTK doing the same work.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_views [--small] [--check] [google-benchmark flags]
//
// Volume frame: a 256^3 unsigned-short volume (64^3 with --small) in our "Volume"
// view as the layout sets it up (perspective, logo, no multisampling; 600x600,
// shown, added with addVolume), GPU then CPU mapper, quality 0 "Adaptive" and
// 2 "Maximum", then setUpdateRate(20) with the window's desired rate set to the
// interactor's, as an interaction does. 3 warm-up frames, then 30 frames of
// Azimuth 3; a frame is the render, the Qt paint that presents it and
// WaitForCompletion; the contenders take turns frame by frame. Baseline: a plain
// 600x600 vtkRenderWindow with a vtkVolume, the same mapper class, the shared
// property and image, the mapper settings copied from ours after the policy, the
// same camera and desired rate; reference: that scene in a bare
// QVTKOpenGLNativeWidget with none of our code.
//
// Slice step: a 512^3 volume (128^3 with --small) in our axial zelSliceWindow
// (600x600, XY, axis-aligned): 100 x IncrementSlice(+1) plus the view's scheduled
// render, each run until the event queue is empty. Baseline: vtkResliceImageViewer
// in a plain 600x600 window; reference: the same viewer in a bare
// QVTKOpenGLNativeWidget with none of our code.
//
// Slice rotation: a 256^3 volume (64^3 with --small) current in a slice views
// manager whose views stay hidden, its rotation copy taken as the reorientor
// takes it. Ours: one Interaction event on the sagittal affine widget, whose
// representation reports a fixed 10 degree turn, through the real rotation
// callback. Baseline: bare vtkImageReslice (cubic, the same transform, the input's
// geometry) Update() and a DeepCopy into the volume's image. Best of 5, in turns.
//
// Targets: volume frames <= 1.15 x bare VTK; slice step <= 1.15 x the bare Qt
// widget reference; slice rotation <= 1.1 x bare (no extra copy per drag).
// --check exits 1 when a case misses its target.
#include "benchviews.h"

#include "app/startup.h"
#include "data/zelvolume.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkAffineWidget.h>
#include <vtkCamera.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkLODProp3D.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkResliceImageViewer.h>
#include <vtkSmartPointer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace TVX;

namespace {

using namespace qvbench;

constexpr int WindowSize = 600;
bool g_small = false;

std::map<std::string, Samples> g_results;

// ---- volume frames ----------------------------------------------------------

struct VolumeCase
{
    int gpu;
    int quality;
    std::string name() const
    {
        return std::string(gpu ? "GPU" : "CPU") + (quality == 0 ? " Adaptive" : " Maximum");
    }
};

void copyMapperSettings(vtkVolumeMapper *from, vtkVolumeMapper *to)
{
    to->SetBlendMode(from->GetBlendMode());
    if (auto *f = vtkFixedPointVolumeRayCastMapper::SafeDownCast(from)) {
        auto *t = vtkFixedPointVolumeRayCastMapper::SafeDownCast(to);
        t->SetAutoAdjustSampleDistances(f->GetAutoAdjustSampleDistances());
        t->SetLockSampleDistanceToInputSpacing(f->GetLockSampleDistanceToInputSpacing());
        t->SetImageSampleDistance(f->GetImageSampleDistance());
        t->SetSampleDistance(f->GetSampleDistance());
        t->SetInteractiveSampleDistance(f->GetInteractiveSampleDistance());
        t->SetIntermixIntersectingGeometry(f->GetIntermixIntersectingGeometry());
        t->SetNumberOfThreads(f->GetNumberOfThreads());
    } else if (auto *g = vtkOpenGLGPUVolumeRayCastMapper::SafeDownCast(from)) {
        auto *t = vtkOpenGLGPUVolumeRayCastMapper::SafeDownCast(to);
        t->SetAutoAdjustSampleDistances(g->GetAutoAdjustSampleDistances());
        t->SetLockSampleDistanceToInputSpacing(g->GetLockSampleDistanceToInputSpacing());
        t->SetSampleDistance(g->GetSampleDistance());
        t->SetImageSampleDistance(g->GetImageSampleDistance());
        t->SetUseJittering(g->GetUseJittering());
        t->SetMaxMemoryInBytes(g->GetMaxMemoryInBytes());
    }
}

// The reference rows' host: a bare Qt widget on `window`, shown and exposed.
void showBareWidget(QVTKOpenGLNativeWidget &widget, vtkGenericOpenGLRenderWindow *window)
{
    widget.setRenderWindow(window);
    widget.resize(WindowSize, WindowSize);
    widget.show();
    waitExposed(widget);
}

// One contender of a volume-frame case: how it draws a frame, its camera and its times.
struct FrameRunner
{
    std::function<void()> frame;
    vtkCamera *camera;
    Samples *samples;
};

// The contenders take turns frame by frame, so a change in the machine's load (the
// adaptive mappers react to measured times) hits all of them alike.
void runFrameTurns(const std::vector<FrameRunner> &runners)
{
    for (int i = 0; i < 3; ++i)
        for (const FrameRunner &r : runners)
            r.frame();
    for (int i = 0; i < 30; ++i)
        for (const FrameRunner &r : runners) {
            r.camera->Azimuth(3);
            const auto t0 = Clock::now();
            r.frame();
            r.samples->ms.push_back(elapsedMs(t0));
        }
}

// A renderer holding one volume like `ours`: the same mapper class with its settings,
// the shared property and image.
vtkSmartPointer<vtkVolume> copyVolume(zelVolume *ours, bool gpu)
{
    vtkSmartPointer<vtkVolumeMapper> mapper;
    if (gpu)
        mapper = vtkSmartPointer<vtkOpenGLGPUVolumeRayCastMapper>::New();
    else
        mapper = vtkSmartPointer<vtkFixedPointVolumeRayCastMapper>::New();
    mapper->SetInputData(ours->image);
    copyMapperSettings(ours->activeMapper(), mapper);
    auto volume = vtkSmartPointer<vtkVolume>::New();
    volume->SetMapper(mapper);
    volume->SetProperty(ours->volumeProperty);
    return volume;
}

void volumeFrames(benchmark::State &state, VolumeCase c, int size, vtkImageData *logo)
{
    for (auto _ : state) {
        Samples ours, bare, reference;
        {
            // Our "Volume" view as the layout sets it up.
            zelVolumeWindow view;
            // Every case gets its own image: the record takes the voxels over.
            zelVolume *v = showMainVolumeView(view, c.gpu, logo, WindowSize, size);
            view.setInteractiveQuality(c.quality);
            view.setUpdateRate(20);
            const double rate = view.interactor()->GetDesiredUpdateRate();
            view.renderWindow()->SetDesiredUpdateRate(rate);
            vtkCamera *ourCamera = view.renderer()->GetActiveCamera();

            // The same scene without our view, set up from ours right after the policy (the
            // adaptive mappers change their own settings while they render): mapper class,
            // property, image, settings, camera, rate; no multisampling, as in ours.
            vtkNew<vtkRenderWindow> window;
            window->SetSize(WindowSize, WindowSize);
            window->SetMultiSamples(0);
            vtkNew<vtkRenderer> ren;
            window->AddRenderer(ren);
            ren->AddVolume(copyVolume(v, c.gpu));
            ren->GetActiveCamera()->DeepCopy(ourCamera);
            window->SetDesiredUpdateRate(rate);

            // The reference: that scene in a bare Qt widget.
            QVTKOpenGLNativeWidget widget;
            vtkNew<vtkGenericOpenGLRenderWindow> widgetWindow;
            widgetWindow->SetMultiSamples(0);
            showBareWidget(widget, widgetWindow);
            vtkNew<vtkRenderer> widgetRen;
            widgetWindow->AddRenderer(widgetRen);
            widgetRen->AddVolume(copyVolume(v, c.gpu));
            widgetRen->GetActiveCamera()->DeepCopy(ourCamera);
            widgetWindow->SetDesiredUpdateRate(rate);

            auto ourFrame = [&] {
                view.forceRender();
                view.VTKWidget()->repaint();
                view.renderWindow()->WaitForCompletion();
            };
            auto widgetFrame = [&] {
                widgetWindow->Render();
                widget.repaint();
                widgetWindow->WaitForCompletion();
            };
            auto bareFrame = [&] {
                window->Render();
                window->WaitForCompletion();
            };
            runFrameTurns({{ourFrame, ourCamera, &ours},
                           {widgetFrame, widgetRen->GetActiveCamera(), &reference},
                           {bareFrame, ren->GetActiveCamera(), &bare}});
        }
        state.SetIterationTime(ours.median() / 1000.0);
        state.counters["ours_median_ms"] = ours.median();
        state.counters["bare_median_ms"] = bare.median();
        state.counters["reference_median_ms"] = reference.median();
        g_results["Volume frame " + c.name() + " ours"] = ours;
        g_results["Volume frame " + c.name() + " bare VTK"] = bare;
        g_results["Volume frame " + c.name() + " bare Qt widget (reference)"] = reference;
    }
}

// ---- slice steps ------------------------------------------------------------

constexpr int SliceSteps = 100;

void sliceSteps(benchmark::State &state, vtkImageData *image)
{
    for (auto _ : state) {
        Samples ours, bare, reference;
        {
            zelSliceWindow view("Axial: IS");
            view.renderWindow()->SetWindowName("Axial");
            view.resize(WindowSize, WindowSize);
            view.show();
            waitExposed(view);
            zelResliceImageViewer *viewer = view.viewer;
            qvbench::showFirstAxialSlice(viewer, image);
            drainEvents();
            for (int i = 0; i < SliceSteps; ++i) {
                const auto t0 = Clock::now();
                viewer->IncrementSlice(1);
                view.scheduleRender();
                drainEvents();
                view.renderWindow()->WaitForCompletion();
                ours.ms.push_back(elapsedMs(t0));
            }
        }
        {
            vtkNew<vtkRenderWindow> window;
            window->SetSize(WindowSize, WindowSize);
            vtkNew<vtkResliceImageViewer> viewer;
            viewer->SetRenderWindow(window);
            qvbench::showFirstAxialSlice(viewer.Get(), image);
            for (int i = 0; i < SliceSteps; ++i) {
                const auto t0 = Clock::now();
                viewer->IncrementSlice(1);
                window->WaitForCompletion();
                bare.ms.push_back(elapsedMs(t0));
            }
        }
        {
            QVTKOpenGLNativeWidget widget;
            vtkNew<vtkGenericOpenGLRenderWindow> window;
            showBareWidget(widget, window);
            vtkNew<vtkResliceImageViewer> viewer;
            viewer->SetRenderWindow(window);
            viewer->SetupInteractor(window->GetInteractor());
            qvbench::showFirstAxialSlice(viewer.Get(), image);
            drainEvents();
            for (int i = 0; i < SliceSteps; ++i) {
                const auto t0 = Clock::now();
                viewer->IncrementSlice(1);
                drainEvents();
                window->WaitForCompletion();
                reference.ms.push_back(elapsedMs(t0));
            }
        }
        state.SetIterationTime(ours.median() / 1000.0);
        state.counters["ours_median_ms"] = ours.median();
        state.counters["reference_median_ms"] = reference.median();
        g_results["Slice step ours"] = ours;
        g_results["Slice step bare VTK window"] = bare;
        g_results["Slice step bare Qt widget (reference)"] = reference;
    }
}

// ---- slice rotation ---------------------------------------------------------

constexpr int RotationTurns = 5;

void sliceRotation(benchmark::State &state, int size)
{
    for (auto _ : state) {
        Samples ours, bare;
        {
            QWidget frame; // never shown: the views stay hidden
            zelVolumeWindow view(&frame);
            zelSliceViewsManager manager(&view, &frame);
            zelVolume *v = TVX::addVolume(view.volumeList, 1, "bench", "");
            v->setImageData(volumeImage(size));
            view.addVolume(v);
            manager.setVolume(v);
            manager.rotationSourceImage = vtkImageData::New();
            manager.rotationSourceImage->DeepCopy(v->image);
            manager.rotationSourceVolumeId = v->id;

            vtkNew<FixedTurnRepresentation> rep;
            rep->degrees = 10;
            rep->SetRenderer(manager.sliceWindows[0]->renderer());
            vtkNew<vtkAffineWidget> widget;
            widget->SetRepresentation(rep);
            vtkNew<zelAffineSliceRotationCallback> callback;
            callback->sliceViewsManager = &manager;
            callback->volumeWindow = &view;
            widget->AddObserver(vtkCommand::InteractionEvent, callback, 0);

            vtkImageData *source = manager.rotationSourceImage;
            vtkNew<vtkImageData> target;
            target->DeepCopy(source);
            for (int i = 0; i < RotationTurns; ++i) {
                auto t0 = Clock::now();
                widget->InvokeEvent(vtkCommand::InteractionEvent);
                ours.ms.push_back(elapsedMs(t0));

                t0 = Clock::now();
                target->DeepCopy(qvbench::bareTurnAboutX(source, -10)->GetOutput());
                bare.ms.push_back(elapsedMs(t0));
            }
            manager.clearVolume();
        }
        state.SetIterationTime(*std::min_element(ours.ms.begin(), ours.ms.end()) / 1000.0);
        g_results["Slice rotation ours"] = ours;
        g_results["Slice rotation bare vtkImageReslice"] = bare;
    }
}

void printRow(const std::string &name)
{
    const Samples &s = g_results[name];
    std::printf("  %-44s median %8.2f ms   p90 %8.2f ms\n", name.c_str(), s.median(), s.p90());
}

} // namespace

int main(int argc, char **argv)
{
    bool check = false;
    std::unique_ptr<QApplication> app = qvbench::startViewBench(argc, argv, check, g_small);

    const int volumeSize = g_small ? 64 : 256;
    const vtkSmartPointer<vtkImageData> logo = loadLogoImage();
    auto slices = volumeImage(g_small ? 128 : 512);
    const VolumeCase volumeCases[] = {{1, 0}, {1, 2}, {0, 0}, {0, 2}};
    for (const VolumeCase &c : volumeCases)
        benchmark::RegisterBenchmark(("VolumeFrame/" + c.name()).c_str(),
                                     [c, volumeSize, &logo](benchmark::State &s) { volumeFrames(s, c, volumeSize, logo); })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SliceStep", [&slices](benchmark::State &s) { sliceSteps(s, slices); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SliceRotation", [volumeSize](benchmark::State &s) { sliceRotation(s, volumeSize); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    bool missed = false;
    std::printf("\nSummary (%s volumes)\n", g_small ? "small" : "full-size");
    auto median = [](const std::string &name) { return std::max(1e-9, g_results[name].median()); };
    auto ratioRow = [&](const std::string &ours, const std::string &base, double target) {
        if (!g_results.count(ours) || !g_results.count(base))
            return;
        printRow(ours);
        printRow(base);
        const double ratio = median(ours) / median(base);
        const bool ok = ratio <= target;
        missed = missed || !ok;
        std::printf("  -> ratio %.3f (target <= %.2f) %s\n", ratio, target, ok ? "ok" : "MISSED");
    };
    // The third figure of a case, and what the Qt widget alone costs against a plain window.
    auto sideRow = [&](const std::string &ours, const std::string &reference, const std::string &plain,
                       const std::string &extra) {
        if (!g_results.count(extra))
            return;
        printRow(extra);
        std::printf("  (ours / reference %.3f, reference / plain window %.3f)\n\n", median(ours) / median(reference),
                    median(reference) / median(plain));
    };
    for (const VolumeCase &c : volumeCases) {
        const std::string row = "Volume frame " + c.name();
        ratioRow(row + " ours", row + " bare VTK", 1.15);
        sideRow(row + " ours", row + " bare Qt widget (reference)", row + " bare VTK",
                row + " bare Qt widget (reference)");
    }
    ratioRow("Slice step ours", "Slice step bare Qt widget (reference)", 1.15);
    sideRow("Slice step ours", "Slice step bare Qt widget (reference)", "Slice step bare VTK window",
            "Slice step bare VTK window");
    // Best of the turns: the reslice dominates and the machine's load only adds to it.
    if (g_results.count("Slice rotation ours") && g_results.count("Slice rotation bare vtkImageReslice")) {
        auto best = [](const Samples &s) { return std::max(1e-9, *std::min_element(s.ms.begin(), s.ms.end())); };
        const double o = best(g_results["Slice rotation ours"]);
        const double b = best(g_results["Slice rotation bare vtkImageReslice"]);
        const bool ok = o / b <= 1.1;
        missed = missed || !ok;
        std::printf("  %-44s best   %8.2f ms\n  %-44s best   %8.2f ms\n  -> ratio %.3f (target <= 1.10) %s\n",
                    "Slice rotation ours", o, "Slice rotation bare vtkImageReslice", b, o / b, ok ? "ok" : "MISSED");
    }
    benchmark::Shutdown();
    return check && missed ? 1 : 0;
}
