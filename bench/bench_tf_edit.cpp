// One opacity edit in the transfer-function editor against writing the same nodes by hand.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" bench_tf_edit [--small] [--check] [google-benchmark flags]
//
// A 256^3 unsigned-short volume (64^3 with --small) in our "Volume" view as the layout
// sets it up (600x600, shown, addVolume, GPU mapper, quality 0), and the editor shown at
// 300x200, linked and ranged as a volume made current is, its onUpdate scheduling the
// view's render as the "Volume" panel does.
//
// Ours, one step: one left-button move event drags opacity point 2 by 20 px (pressed
// before timing; the steps go back and forth), then the event queue is run until empty
// and the render window waited for. Bare, one step: the node values of ours' step written
// straight into that volume's opacity function (RemoveAllPoints, 4 x AddPoint, Modified),
// one forceRender, the same drain and wait. 3 warm-up and 50 timed steps each, in turns.
// An EndEvent observer on the render window counts the renders of every step.
//
// Target: median ours <= 1.15 x bare, and exactly one render per step on both sides.
// --check exits 1 on a miss.
#include "benchviews.h"

#include "data/zeltransferfunction.h"
#include "data/zelvolume.h"
#include "gui/volume/zeltransferfunctioneditorwidget.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelvolumewindow.h"

#include <QApplication>
#include <QMouseEvent>

#include <vtkCommand.h>
#include <vtkImageAccumulate.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindow.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace TVX;

namespace {

using namespace qvbench;

constexpr int WarmUp = 3;
constexpr int Steps = 50;
bool g_small = false;

Samples g_ours, g_bare;
bool g_oneRenderPerStep = true;
struct Node
{
    double x, y;
};

std::vector<Node> readNodes(vtkPiecewiseFunction *f)
{
    std::vector<Node> out;
    for (int i = 0; i < f->GetSize(); ++i) {
        double v[4];
        f->GetNodeValue(i, v);
        out.push_back({v[0], v[1]});
    }
    return out;
}

void edits(benchmark::State &state, vtkImageData *logo)
{
    for (auto _ : state) {
        zelVolumeWindow view;
        zelVolume *v = showMainVolumeView(view, true, logo, 600, g_small ? 64 : 256);
        view.setInteractiveQuality(0);

        zelTransferFunctionEditorWidget editor;
        editor.resize(300, 200);
        editor.show();
        waitExposed(editor);
        vtkPiecewiseFunction *function = v->transferFunction->GetScalarOpacity();
        editor.scalarOpacityFunction = function;
        editor.volumeProperty = v->volumeProperty;
        editor.setScalarRange(v->scalarMinimum, v->scalarMaximum);
        editor.setHistogram(v->histogram ? v->histogram->GetOutput() : nullptr, v->histogram);
        QObject::connect(&editor, &zelTransferFunctionEditorWidget::onUpdate, &view, &zelQRenderView::scheduleRender);
        view.forceRender();
        drainEvents();
        view.renderWindow()->WaitForCompletion();

        RenderCounts renders({view.renderWindow()});

        QWidget *canvas = editor.canvas();
        const QPointF start = editor.canvas()->opacityPoints()->pointList()[2];
        QMouseEvent press(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &press);

        std::vector<Node> written;
        auto ourStep = [&](int i) {
            const QPointF to(start.x() + (i % 2 ? -20 : 20), start.y());
            renders.zero();
            const auto t0 = Clock::now();
            QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
            drainEvents();
            view.renderWindow()->WaitForCompletion();
            const double ms = elapsedMs(t0);
            g_oneRenderPerStep = g_oneRenderPerStep && renders[0] == 1;
            written = readNodes(function);
            return ms;
        };
        auto bareStep = [&] {
            renders.zero();
            const auto t0 = Clock::now();
            function->RemoveAllPoints();
            for (const Node &n : written)
                function->AddPoint(n.x, n.y);
            function->Modified();
            view.forceRender();
            drainEvents();
            view.renderWindow()->WaitForCompletion();
            const double ms = elapsedMs(t0);
            g_oneRenderPerStep = g_oneRenderPerStep && renders[0] == 1;
            return ms;
        };
        for (int i = 0; i < WarmUp + Steps; ++i) {
            const double ours = ourStep(i);
            const double bare = bareStep();
            if (i >= WarmUp) {
                g_ours.ms.push_back(ours);
                g_bare.ms.push_back(bare);
            }
        }
        if (written.size() != 4)
            g_oneRenderPerStep = false;
        QMouseEvent release(QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &release);

        state.SetIterationTime(g_ours.median() / 1000.0);
        state.counters["ours_median_ms"] = g_ours.median();
        state.counters["bare_median_ms"] = g_bare.median();
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool check = false;
    std::unique_ptr<QApplication> app = qvbench::startViewBench(argc, argv, check, g_small);
    const vtkSmartPointer<vtkImageData> logo = loadLogoImage();
    benchmark::RegisterBenchmark("OpacityEdit", [&logo](benchmark::State &s) { edits(s, logo); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    const double ratio = g_ours.median() / std::max(1e-9, g_bare.median());
    const bool ok = ratio <= 1.15 && g_oneRenderPerStep;
    std::printf("\nSummary (%s volume, %d steps each)\n", g_small ? "small" : "full-size", Steps);
    std::printf("  %-34s median %8.2f ms   p90 %8.2f ms\n", "Opacity edit ours", g_ours.median(), g_ours.p90());
    std::printf("  %-34s median %8.2f ms   p90 %8.2f ms\n", "Opacity edit bare VTK", g_bare.median(), g_bare.p90());
    std::printf("  -> ratio %.3f (target <= 1.15), one render per step: %s  %s\n", ratio,
                g_oneRenderPerStep ? "yes" : "NO", ok ? "ok" : "MISSED");
    benchmark::Shutdown();
    return check && !ok ? 1 : 0;
}
