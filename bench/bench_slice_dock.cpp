// The "Slice" dock in the real main window: window/level changes through its range
// control and one reorientation step, each against bare VTK doing the same work.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_slice_dock [--small] [--check] [google-benchmark flags]
//
// The main window (1400 x 1000, settings in a throw-away XDG_CONFIG_HOME, no update
// check), a 512^3 unsigned-short volume (128^3 with --small) added and made current as
// an import does, the slice views shown, the sync box off.
//
// Window/level: ours sets the dock's window and level boxes to a new pair and runs
// the event queue until empty, then waits for the three
// slice render windows. Baseline: the same pair on three bare vtkResliceImageViewers
// in bare QVTKOpenGLNativeWidgets of the slice views' sizes, one Render() each, then the
// event queue run until empty. A widget's Render() only draws into its framebuffer and
// queues the widget's repaint; the picture reaches the screen at that repaint (blit and
// composition), so both sides end with their pictures on screen. 100 changes in turns,
// medians; target <= 1.15 x, and exactly one render of each slice view per change and
// none of the volume view (EndEvent observers). Printed beside them: the bare side's
// Render() calls alone (no target), the main thread's time in our three renders
// (StartEvent to EndEvent), one composition of the main window on its own (a status bar
// repaint), and per change the compositions of each top-level window and the blits of
// each view, so the split of a change shows.
//
// Reorientation step: the reorientor on, one Interaction event on the sagittal affine
// widget whose representation reports a fixed 5 degree turn, then the queue run until
// the three slice views and the volume view have drawn the rotated copy. Baseline:
// bare vtkImageReslice (cubic, -5 degrees about X through the centre) Update() of that
// volume, drawn by a mapper of our volume's mapper class with its volume property in a
// bare QVTKOpenGLNativeWidget of the volume view's size, one Render() and the queue run
// until empty. Best of 3, in turns; target <= 1.3 x, and the volume view drawn once
// per step.
//
// --check exits 1 when a case misses its target.
#include "benchviews.h"

#include "data/zelvolume.h"
#include "gui/slice/zelqslicepropertiesdialog.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqdockwidgetmanager.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelresliceimageviewer.h"
#include "views/zelslicewindow.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QOpenGLWidget>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkAffineWidget.h>
#include <vtkCallbackCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkImageReslice.h>
#include <vtkRenderer.h>
#include <vtkResliceImageViewer.h>
#include <vtkVolume.h>
#include <vtkVolumeMapper.h>
#include <vtkVolumeProperty.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

using namespace TVX;

namespace {

using qvbench::Clock;
using qvbench::FixedTurnRepresentation;
using qvbench::drainEvents;
using qvbench::elapsedMs;
using qvbench::Samples;
using qvbench::waitExposed;

bool g_small = false;
constexpr int Changes = 100;
constexpr int ReorientTurns = 3;

Samples g_wlOurs, g_wlSlots, g_wlBare, g_rotOurs, g_rotBare, g_rotCallback;
Samples g_wlRenders, g_wlComposition, g_bareRenderOnly;
// Per change: compositions of the top-level windows and blits of the views.
Samples g_oursCompositions, g_oursBlits, g_bareCompositions, g_bareBlits;
bool g_oneRenderPerView = true;
bool g_rotVolumeDrawn = true;

// Counts the renders of a render window and the time spent in them (from its
// StartEvent to its EndEvent: what the main thread spends, not the rasterizer's tail).
struct RenderCounter
{
    vtkNew<vtkCallbackCommand> command, start;
    int count = 0;
    Clock::time_point started;
    double ms = 0;
    explicit RenderCounter(vtkRenderWindow *window)
    {
        command->SetClientData(this);
        command->SetCallback([](vtkObject *, unsigned long, void *self, void *) {
            auto *me = static_cast<RenderCounter *>(self);
            ++me->count;
            me->ms += elapsedMs(me->started);
        });
        window->AddObserver(vtkCommand::EndEvent, command);
        start->SetClientData(this);
        start->SetCallback([](vtkObject *, unsigned long, void *self, void *) {
            static_cast<RenderCounter *>(self)->started = Clock::now();
        });
        window->AddObserver(vtkCommand::StartEvent, start);
    }
};

// Counts, per watched object, the compositions of a top-level window (frameSwapped of a
// GL widget in it: one per composition) and the paints of a GL widget (each paintGL
// blits the VTK frame into the widget).
class FrameCounter : public QObject
{
public:
    void watchPaints(QObject *widget) { m_paints.push_back({widget, 0}); }
    void watchCompositions(QOpenGLWidget *widget)
    {
        auto count = std::make_shared<int>(0);
        m_compositions.push_back(count);
        connect(widget, &QOpenGLWidget::frameSwapped, this, [count] { ++*count; });
    }
    void zero()
    {
        for (auto &p : m_paints)
            p.second = 0;
        for (auto &c : m_compositions)
            *c = 0;
    }
    int paints() const
    {
        int n = 0;
        for (const auto &p : m_paints)
            n += p.second;
        return n;
    }
    int compositions() const
    {
        int n = 0;
        for (const auto &c : m_compositions)
            n += *c;
        return n;
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            for (auto &p : m_paints)
                if (p.first == o)
                    ++p.second;
        return false;
    }

private:
    std::vector<std::pair<QObject *, int>> m_paints;
    std::vector<std::shared_ptr<int>> m_compositions;
};

void run(benchmark::State &state)
{
    for (auto _ : state) {
        zelMainWindow w;
        w.resize(1400, 1000);
        w.show();
        waitExposed(w);
        if (QDockWidget *dock = zelQDockWidgetManager::instance()->dockWidget("Slice"))
            dock->raise();
        zelVolumeWindow *volumeView = w.layoutManager->volumeWindow;
        zelSliceViewsManager *views = w.layoutManager->sliceViewsManager;
        const int n = g_small ? 128 : 512;
        zelVolume *v = TVX::addVolume(volumeView->volumeList, w.nextVolumeId++, "bench", "");
        v->setImageData(qvbench::volumeImage(n));
        volumeView->addVolume(v);
        w.activateVolume(v);
        w.layoutManager->renderAllViews();
        drainEvents();

        // ---- window/level ----
        zelQSlicePropertiesDialog *dock = w.slicePanel;
        std::vector<std::unique_ptr<RenderCounter>> sliceRenders;
        for (const auto &view : views->sliceWindows)
            sliceRenders.push_back(std::make_unique<RenderCounter>(view->renderWindow()));
        RenderCounter volumeRenders(volumeView->renderWindow());
        FrameCounter oursFrames, bareFrames;
        for (const auto &view : views->sliceWindows)
            oursFrames.watchPaints(view->VTKWidget());
        oursFrames.watchCompositions(views->sliceWindows[0]->VTKWidget());
        qApp->installEventFilter(&oursFrames);
        qApp->installEventFilter(&bareFrames);

        struct Bare
        {
            QVTKOpenGLNativeWidget widget;
            vtkNew<vtkGenericOpenGLRenderWindow> window;
            vtkNew<vtkResliceImageViewer> viewer;
        };
        std::vector<std::unique_ptr<Bare>> bare;
        for (int i = 0; i < 3; ++i) {
            auto b = std::make_unique<Bare>();
            b->widget.setRenderWindow(b->window);
            b->widget.resize(views->sliceWindows[i]->size());
            b->widget.show();
            waitExposed(b->widget);
            b->viewer->SetRenderWindow(b->window);
            b->viewer->SetupInteractor(b->window->GetInteractor());
            b->viewer->SetInputData(v->image);
            b->viewer->SetSliceOrientation(i);
            b->viewer->SetResliceModeToAxisAligned();
            b->viewer->SetSlice(v->currentSlice[i]);
            b->viewer->Render();
            bareFrames.watchPaints(&b->widget);
            bareFrames.watchCompositions(&b->widget);
            bare.push_back(std::move(b));
        }
        drainEvents();

        for (int i = 0; i < Changes; ++i) {
            const double level = 10000 + 50 * i;
            const double window = 40000 + 70 * i;
            for (auto &c : sliceRenders) {
                c->count = 0;
                c->ms = 0;
            }
            volumeRenders.count = 0;
            oursFrames.zero();
            bareFrames.zero();
            auto t0 = Clock::now();
            dock->windowSpinBox->setValue(window);
            dock->levelSpinBox->setValue(level);
            g_wlSlots.ms.push_back(elapsedMs(t0));
            drainEvents();
            for (const auto &view : views->sliceWindows)
                view->renderWindow()->WaitForCompletion();
            g_wlOurs.ms.push_back(elapsedMs(t0));
            double renderMs = 0;
            for (auto &c : sliceRenders) {
                g_oneRenderPerView = g_oneRenderPerView && c->count == 1;
                renderMs += c->ms;
            }
            g_oneRenderPerView = g_oneRenderPerView && volumeRenders.count == 0;
            g_wlRenders.ms.push_back(renderMs);
            g_oursCompositions.ms.push_back(oursFrames.compositions());
            g_oursBlits.ms.push_back(oursFrames.paints());

            t0 = Clock::now();
            for (auto &b : bare) {
                b->viewer->SetColorWindow(window);
                b->viewer->SetColorLevel(level);
                b->viewer->Render();
            }
            for (auto &b : bare)
                b->window->WaitForCompletion();
            g_bareRenderOnly.ms.push_back(elapsedMs(t0));
            // The renders queued the widgets' repaints: the blit and the composition
            // that put the pictures on screen.
            drainEvents();
            g_wlBare.ms.push_back(elapsedMs(t0));
            g_bareCompositions.ms.push_back(bareFrames.compositions());
            g_bareBlits.ms.push_back(bareFrames.paints());
        }
        qApp->removeEventFilter(&oursFrames);
        qApp->removeEventFilter(&bareFrames);
        bare.clear();
        drainEvents();
        // One composition of the main window with nothing rendered: a status bar repaint.
        for (int i = 0; i < 20; ++i) {
            auto t0 = Clock::now();
            w.statusBar()->update();
            drainEvents();
            g_wlComposition.ms.push_back(elapsedMs(t0));
        }

        // ---- reorientation step ----
        vtkNew<FixedTurnRepresentation> rep;
        rep->degrees = 5;
        vtkAffineWidget *sagittal = views->sliceWindows[0]->affineWidget;
        sagittal->SetRepresentation(rep);
        dock->findChild<QCheckBox *>("p_widget_visibility_checkbox")->setChecked(true);
        drainEvents();
        vtkImageData *source = views->rotationSourceImage;
        // The bare volume view: our volume's mapper class and property, the view's size.
        QVTKOpenGLNativeWidget bareVolumeWidget;
        vtkNew<vtkGenericOpenGLRenderWindow> bareVolumeWindow;
        vtkNew<vtkRenderer> bareRenderer;
        vtkNew<vtkVolume> bareVolume;
        vtkSmartPointer<vtkVolumeMapper> bareMapper;
        bareMapper.TakeReference(vtkVolumeMapper::SafeDownCast(v->activeMapper()->NewInstance()));
        bareVolume->SetMapper(bareMapper);
        bareVolume->SetProperty(v->volumeProperty);
        bareRenderer->AddVolume(bareVolume);
        bareVolumeWindow->AddRenderer(bareRenderer);
        bareVolumeWidget.setRenderWindow(bareVolumeWindow);
        bareVolumeWidget.resize(volumeView->size());
        bareVolumeWidget.show();
        waitExposed(bareVolumeWidget);
        bareMapper->SetInputData(source);
        bareRenderer->ResetCamera();
        bareVolumeWindow->Render();
        drainEvents();
        for (int i = 0; i < ReorientTurns; ++i) {
            volumeRenders.count = 0;
            auto t0 = Clock::now();
            sagittal->InvokeEvent(vtkCommand::InteractionEvent);
            g_rotCallback.ms.push_back(elapsedMs(t0));
            drainEvents();
            for (const auto &view : views->sliceWindows)
                view->renderWindow()->WaitForCompletion();
            volumeView->renderWindow()->WaitForCompletion();
            g_rotOurs.ms.push_back(elapsedMs(t0));
            g_rotVolumeDrawn = g_rotVolumeDrawn && volumeRenders.count == 1;

            t0 = Clock::now();
            vtkSmartPointer<vtkImageReslice> turned = qvbench::bareTurnAboutX(source, -5);
            bareMapper->SetInputData(turned->GetOutput());
            bareVolumeWindow->Render();
            bareVolumeWindow->WaitForCompletion();
            drainEvents();
            g_rotBare.ms.push_back(elapsedMs(t0));
        }
        bareMapper->SetInputData(source);
        views->clearVolume();
        state.SetIterationTime(g_wlOurs.median() / 1000.0);
    }
}

double best(const Samples &s)
{
    return s.ms.empty() ? 1e-9 : std::max(1e-9, *std::min_element(s.ms.begin(), s.ms.end()));
}

} // namespace

int main(int argc, char **argv)
{
    // Throw-away settings; no update check, no exit question.
    qvbench::BenchSettings config;
    bool check = false;
    std::unique_ptr<QApplication> app = qvbench::startViewBench(argc, argv, check, g_small);
    qvbench::writeBenchMainWindowSettings();

    benchmark::RegisterBenchmark("SliceDock", run)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    bool missed = false;
    std::printf("\nSummary (%s volume)\n", g_small ? "128^3" : "512^3");
    const double wl = g_wlOurs.median() / std::max(1e-9, g_wlBare.median());
    const bool wlOk = wl <= 1.15 && g_oneRenderPerView;
    std::printf("  Window/level change ours            median %8.2f ms\n", g_wlOurs.median());
    std::printf("  Window/level three bare viewers     median %8.2f ms\n", g_wlBare.median());
    std::printf("  (reference, no target: the bare Render() calls alone %.2f ms)\n", g_bareRenderOnly.median());
    std::printf("  (of ours: the dock's slots %.2f ms, the three renders %.2f ms, the rest the window's\n"
                "   repaint; one composition of the main window alone %.2f ms)\n",
                g_wlSlots.median(), g_wlRenders.median(), g_wlComposition.median());
    std::printf("  (per change, median [max]: ours %.0f [%.0f] compositions of the main window, %.0f [%.0f] blits;\n"
                "   bare %.0f [%.0f] compositions of their three windows, %.0f [%.0f] blits)\n",
                g_oursCompositions.median(), g_oursCompositions.quantile(1), g_oursBlits.median(),
                g_oursBlits.quantile(1), g_bareCompositions.median(), g_bareCompositions.quantile(1),
                g_bareBlits.median(), g_bareBlits.quantile(1));
    std::printf("  -> ratio %.3f (target <= 1.15), one render per slice view and none of the volume view: %s  %s\n",
                wl, g_oneRenderPerView ? "yes" : "NO", wlOk ? "ok" : "MISSED");
    const double rot = best(g_rotOurs) / best(g_rotBare);
    const bool rotOk = rot <= 1.3 && g_rotVolumeDrawn;
    std::printf("  Reorientation step ours             best   %8.2f ms\n", best(g_rotOurs));
    std::printf("  Reorientation bare reslice + volume render best %8.2f ms\n", best(g_rotBare));
    std::printf("  (of ours: the callback's reslice and copy best %.2f ms, the rest the views' renders)\n",
                best(g_rotCallback));
    std::printf("  -> ratio %.3f (target <= 1.30), the volume view drawn once per step: %s  %s\n", rot,
                g_rotVolumeDrawn ? "yes" : "NO", rotOk ? "ok" : "MISSED");
    missed = !wlOk || !rotOk;
    benchmark::Shutdown();
    return check && missed ? 1 : 0;
}
