// The "Volume" dock's iso-surface extraction and intensity inversion against the
// bare VTK filters they come down to. Needs an X server for the main window (never
// shown): run it under xvfb-run.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_volume_dock [--small] [--check] [google-benchmark flags]
//
// Volume: the CT-like phantom of benchcommon.h at 512x512x500 (64^3 with --small),
// rescaled by the volume record onto unsigned 16-bit 0..65535, current and selected
// in a main window. Cases:
// - extract: extractSurface() of the preview that surface_extraction_preview_cb(true)
//   builds at the slider's bone level, against bare flying edges on the same image
//   and value (<= 1.2x the time, equal triangle counts);
// - slot: the whole surface_extraction_cb against bare flying edges +
//   vtkPolyDataNormals (80, oriented and consistent without splitting, as every
//   surface's normals are) + vtkMassProperties (<= 1.25x the time and the peak RSS
//   growth, equal counts);
// - invert: invert_volume_cb against vtkImageShiftScale (shift -65535, scale -1,
//   unsigned short) (<= 1.5x the time; our RSS growth <= 5 % of the voxel bytes).
// Settings live in a temporary XDG_CONFIG_HOME, without the update check. Each
// case: one warm-up, then best of 3. --check exits 1 on any miss.
#include "benchcommon.h"
#include "benchviews.h"

#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "gui/volume/zelqbasicvolumecontrolwidgetsdialog.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelpolywindow.h"
#include "views/zelvolumewindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>

#include <vtkImageShiftScale.h>
#include <vtkMassProperties.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>

namespace {

struct Result
{
    double best = 1e300;
    vtkIdType cells = 0;
    long peakGrowthKb = 0;
};
std::map<std::string, Result> results;

// `prepare` and `cleanup` run around each turn, outside the timing.
void timed(benchmark::State &state, const std::string &key, const std::function<vtkIdType()> &run,
           const std::function<void()> &prepare = {}, const std::function<void()> &cleanup = {})
{
    auto turn = [&](Result *r) {
        if (prepare)
            prepare();
        qvbench::resetPeakRss();
        const long before = qvbench::procStatusKb("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        const vtkIdType cells = run();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const long growth = qvbench::procStatusKb("VmHWM:") - before;
        if (cleanup)
            cleanup();
        if (r) {
            state.SetIterationTime(s);
            r->best = std::min(r->best, s);
            r->cells = cells;
            r->peakGrowthKb = std::max(r->peakGrowthKb, growth);
        }
    };
    turn(nullptr); // warm-up
    Result &r = results[key];
    for (auto _ : state)
        turn(&r);
    state.counters["triangles"] = static_cast<double>(r.cells);
}

void registerCase(const char *name, const std::function<void(benchmark::State &)> &body)
{
    benchmark::RegisterBenchmark(name, body)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}

// Quiet: the extraction prints its cropped region.
template <class F>
auto quietly(F f)
{
    std::streambuf *old = std::cout.rdbuf(nullptr);
    auto r = f();
    std::cout.rdbuf(old);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    bool small = false, check = false;
    std::vector<char *> rest = qvbench::splitViewBenchArgs(argc, argv, check, small);
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());

    qvbench::BenchSettings config;
    if (!config.isValid()) {
        std::cerr << "no temporary folder for the settings" << std::endl;
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    prepareProcess(true);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    configureApplication(app);
    qvbench::writeBenchMainWindowSettings();
    auto window = std::make_unique<TVX::zelMainWindow>();
    window->execQuestionBox = [](QMessageBox &) { return int(QMessageBox::Ok); };
    vtkObject::GlobalWarningDisplayOff();
    TVX::zelVolumeWindow *view = window->layoutManager->volumeWindow;
    TVX::zelPolyWindow *meshes = window->layoutManager->polyWindow;
    TVX::zelQBasicVolumeControlWidgetsDialog *dock = window->volumePanel;

    const int nx = small ? 64 : 512, ny = small ? 64 : 512, nz = small ? 64 : 500;
    TVX::zelVolume *volume = TVX::addVolume(view->volumeList, window->nextVolumeId++, "phantom", "");
    double raw[2];
    {
        auto image = qvbench::phantom(nx, ny, nz);
        image->GetScalarRange(raw);
        volume->setImageData(image);
    }
    view->addVolume(volume);
    window->activateVolume(volume);
    volume->selected = true;
    vtkImageData *image = volume->image;
    // Bone level: the shell and the balls, above the soft body, on the rescaled range.
    const int iso = static_cast<int>((1400.0 - raw[0]) / (raw[1] - raw[0]) * 65535.0);
    dock->p_slider_iso->setValue(iso);
    auto showPreview = [dock] {
        dock->uncheckSurfacePreview();
        dock->surface_extraction_preview_cb(true);
    };
    auto dropMeshes = [&window, meshes] {
        while (!meshes->surfaceList.empty())
            window->deleteMesh(meshes->surfaceList.front());
    };

    showPreview();
    registerCase("extract/ours", [volume](benchmark::State &s) {
        timed(s, "extract/ours", [volume] {
            vtkPolyData *mesh = quietly([volume] { return volume->isoSurfacePreview.extractSurface(); });
            const vtkIdType cells = mesh ? mesh->GetNumberOfCells() : 0;
            if (mesh)
                mesh->Delete();
            return cells;
        });
    });
    registerCase("extract/bare", [image, iso](benchmark::State &s) {
        timed(s, "extract/bare", [image, iso] { return qvbench::bareFlyingEdges(nullptr, image, iso); });
    });
    registerCase("slot/ours", [dock, meshes, showPreview, dropMeshes](benchmark::State &s) {
        timed(
            s, "slot/ours",
            [dock, meshes] {
                quietly([dock] {
                    dock->surface_extraction_cb();
                    return 0;
                });
                vtkIdType cells = 0;
                for (TVX::zelSurface *m : meshes->surfaceList)
                    cells += m->mesh->GetNumberOfCells();
                return cells;
            },
            showPreview, dropMeshes);
    });
    registerCase("slot/bare", [image, iso](benchmark::State &s) {
        timed(s, "slot/bare", [image, iso] {
            auto fe = vtkSmartPointer<vtkFlyingEdges3D>::New();
            fe->SetInputData(image);
            fe->SetValue(0, iso);
            fe->ComputeNormalsOn();
            fe->ComputeGradientsOff();
            fe->ComputeScalarsOff();
            auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
            normals->SetInputConnection(fe->GetOutputPort());
            normals->SetFeatureAngle(80);
            // The settings every surface's own normals filter runs with.
            normals->AutoOrientNormalsOn();
            normals->ConsistencyOn();
            normals->SplittingOff();
            auto mass = vtkSmartPointer<vtkMassProperties>::New();
            mass->SetInputConnection(normals->GetOutputPort());
            mass->Update();
            benchmark::DoNotOptimize(mass->GetSurfaceArea());
            return fe->GetOutput()->GetNumberOfCells();
        });
    });
    registerCase("invert/ours", [dock](benchmark::State &s) {
        timed(s, "invert/ours", [dock] {
            dock->invert_volume_cb();
            return vtkIdType(0);
        });
    });
    registerCase("invert/bare", [image](benchmark::State &s) {
        timed(s, "invert/bare", [image] {
            auto shift = vtkSmartPointer<vtkImageShiftScale>::New();
            shift->SetInputData(image);
            shift->SetShift(-65535);
            shift->SetScale(-1);
            shift->SetOutputScalarTypeToUnsignedShort();
            shift->ClampOverflowOn();
            shift->Update();
            return vtkIdType(0);
        });
    });

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double voxelKb = double(image->GetNumberOfPoints()) * 2 / 1024;
    std::cout << "\nvolume " << nx << "x" << ny << "x" << nz << ", " << voxelKb / 1024 << " MiB of voxels, iso "
              << iso << "\n";
    for (const auto &[key, r] : results)
        std::cout << key << ": " << r.best << " s, " << r.cells << " triangles, peak RSS growth "
                  << r.peakGrowthKb / 1024.0 << " MiB\n";

    bool ok = true;
    auto expect = [&ok](const std::string &what, double value, double limit) {
        const bool pass = value <= limit;
        std::cout << what << " = " << value << (pass ? " <= " : " > ") << limit << "\n";
        ok = ok && pass;
    };
    auto ratio = [](const std::string &a, const std::string &b) { return results[a].best / results[b].best; };
    auto sameCells = [&ok](const char *a, const char *b) {
        if (results[a].cells != results[b].cells || results[a].cells == 0) {
            std::cout << a << " and " << b << " differ in triangles\n";
            ok = false;
        }
    };
    expect("extract time ours / bare", ratio("extract/ours", "extract/bare"), 1.2);
    sameCells("extract/ours", "extract/bare");
    expect("slot time ours / bare", ratio("slot/ours", "slot/bare"), 1.25);
    expect("slot peak RSS growth ours / bare",
           double(results["slot/ours"].peakGrowthKb) / std::max(1L, results["slot/bare"].peakGrowthKb), 1.25);
    sameCells("slot/ours", "slot/bare");
    expect("invert time ours / bare", ratio("invert/ours", "invert/bare"), 1.5);
    expect("invert RSS growth / voxel bytes", results["invert/ours"].peakGrowthKb / voxelKb, 0.05);

    dropMeshes();
    window.reset();
    return check && !ok ? 1 : 0;
}
