// Iso-surface extraction and decimation against the bare VTK filters they wrap.
// The dock's "Apply" needs a main window: run it under xvfb-run.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_surface [--small] [--check] [google-benchmark flags]
//
// Volumes (generated in memory, deterministic): a CT-like phantom (ellipsoid body,
// shell, two dense balls, sigma-1 smoothing, low noise with a fixed seed) as
// unsigned 16-bit 0..65535, spacing (0.7, 0.7, 1), at 256^3 and 512x512x500 (64^3
// with --small). Per volume: ours (extractSurface, preview visible, no cropping),
// bare vtkFlyingEdges3D, bare vtkMarchingCubes, and ours cropped to the central
// half against bare vtkExtractVOI + flying edges. Decimation: the zero iso-surface
// of vtkPerlinNoise (frequency 6) on [0,1]^3 at 256^3, cleaned and with normals,
// decimateSurface(copy, 45, 75) against a bare vtkDecimatePro with the same
// settings; the same for a curved grid of quads (600 x 600, 150 x 150 with --small)
// against bare vtkTriangleFilter + vtkDecimatePro. The "Surface" dock's decimation: the same mesh in the surface view of a
// main window, its decimate_cb at 75 % and 45 degrees (from a fresh copy each turn)
// against a bare vtkDecimatePro plus vtkPolyDataNormals (80 degrees) on a copy.
// Settings live in a temporary XDG_CONFIG_HOME, without the update check. Each case:
// one warm-up, then best of 3. --check exits 1 when extraction takes more than 1.2x
// bare flying edges or 0.5x bare marching cubes, or either decimation more than 1.1x
// its bare counterpart, or their cell counts differ.
// Before any Qt header: the SMP back end's TBB headers use the word "emit".
#include <vtkSMPTools.h>

#include "benchcommon.h"
#include "benchviews.h"

#include "data/zelmeshfiles.h"
#include "data/zelsurface.h"
#include "data/zelvolume.h"
#include "gui/surface/zelqsurfacepropertiesdialog.h"
#include "gui/zelmainwindow.h"
#include "gui/zelqlayoutmanager.h"
#include "views/zelpolywindow.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <vtkCleanPolyData.h>
#include <vtkDecimatePro.h>
#include <vtkExtractVOI.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkLODActor.h>
#include <vtkMarchingCubes.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPerlinNoise.h>
#include <vtkPlaneSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderer.h>
#include <vtkSampleFunction.h>
#include <vtkSmartPointer.h>
#include <vtkTriangleFilter.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

namespace {

struct Result
{
    double best = 1e300;
    vtkIdType cells = 0;
    long peakGrowthKb = 0;
};
std::map<std::string, Result> results;

// `prepare`, when given, runs before each turn outside the timing.
void timed(benchmark::State &state, const std::string &key, const std::function<vtkIdType()> &run,
           const std::function<void()> &prepare = {})
{
    if (prepare)
        prepare();
    run(); // warm-up
    Result &r = results[key];
    for (auto _ : state) {
        if (prepare)
            prepare();
        qvbench::resetPeakRss();
        const long before = qvbench::procStatusKb("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        const vtkIdType cells = run();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        r.best = std::min(r.best, s);
        r.cells = cells;
        r.peakGrowthKb = std::max(r.peakGrowthKb, qvbench::procStatusKb("VmHWM:") - before);
    }
    state.counters["triangles"] = static_cast<double>(r.cells);
}

// Extracts the preview's surface quietly (it prints its progress) and counts its cells.
vtkIdType previewCells(TVX::zelIsoSurfacePreview &p)
{
    std::streambuf *old = std::cout.rdbuf(nullptr);
    vtkPolyData *mesh = p.extractSurface();
    std::cout.rdbuf(old);
    const vtkIdType cells = mesh ? mesh->GetNumberOfCells() : 0;
    if (mesh)
        mesh->Delete();
    return cells;
}

struct VolumeCase
{
    std::string name;
    std::vector<TVX::zelVolume *> list;
    TVX::zelVolume *volume = nullptr;
    double iso = 0;
};

void registerVolume(VolumeCase &vc)
{
    TVX::zelVolume *v = vc.volume;
    const std::string n = vc.name;
    benchmark::RegisterBenchmark(("ours/" + n).c_str(), [&vc](benchmark::State &s) {
        timed(s, "ours/" + vc.name, [&vc] {
            TVX::zelIsoSurfacePreview &p = vc.volume->isoSurfacePreview;
            p.mapper->CroppingOff();
            return previewCells(p);
        });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("bare_flying_edges/" + n).c_str(), [v, n, &vc](benchmark::State &s) {
        timed(s, "bare_flying_edges/" + n, [v, &vc] { return qvbench::bareFlyingEdges(nullptr, v->image, vc.iso); });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("bare_marching_cubes/" + n).c_str(), [v, n, &vc](benchmark::State &s) {
        timed(s, "bare_marching_cubes/" + n, [v, &vc] {
            auto mc = vtkSmartPointer<vtkMarchingCubes>::New();
            mc->SetInputData(v->image);
            mc->SetValue(0, vc.iso);
            mc->ComputeNormalsOn();
            mc->ComputeGradientsOff();
            mc->ComputeScalarsOff();
            mc->Update();
            return mc->GetOutput()->GetNumberOfCells();
        });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("ours_cropped/" + n).c_str(), [&vc](benchmark::State &s) {
        timed(s, "ours_cropped/" + vc.name, [&vc] {
            TVX::zelIsoSurfacePreview &p = vc.volume->isoSurfacePreview;
            const double *b = vc.volume->image->GetBounds();
            const double planes[6] = {b[0] + (b[1] - b[0]) / 4, b[1] - (b[1] - b[0]) / 4,
                                      b[2] + (b[3] - b[2]) / 4, b[3] - (b[3] - b[2]) / 4,
                                      b[4] + (b[5] - b[4]) / 4, b[5] - (b[5] - b[4]) / 4};
            p.mapper->SetCroppingRegionPlanes(planes);
            p.mapper->CroppingOn();
            const vtkIdType cells = previewCells(p);
            p.mapper->CroppingOff();
            return cells;
        });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("bare_voi_flying_edges/" + n).c_str(), [v, n, &vc](benchmark::State &s) {
        timed(s, "bare_voi_flying_edges/" + n, [v, &vc] {
            int d[3];
            v->image->GetDimensions(d);
            const double *sp = v->image->GetSpacing();
            const double *b = v->image->GetBounds();
            auto voi = vtkSmartPointer<vtkExtractVOI>::New();
            voi->SetInputData(v->image);
            int region[6];
            for (int i = 0; i < 3; ++i) {
                const double q = (b[2 * i + 1] - b[2 * i]) / 4;
                region[2 * i] = static_cast<int>(q / sp[i]);
                region[2 * i + 1] = static_cast<int>((b[2 * i + 1] - b[2 * i] - q) / sp[i]);
            }
            voi->SetVOI(region);
            return qvbench::bareFlyingEdges(voi->GetOutputPort(), nullptr, vc.iso);
        });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}

vtkSmartPointer<vtkPolyData> perlinMesh(int n)
{
    auto noise = vtkSmartPointer<vtkPerlinNoise>::New();
    noise->SetFrequency(6, 6, 6);
    auto sample = vtkSmartPointer<vtkSampleFunction>::New();
    sample->SetImplicitFunction(noise);
    sample->SetModelBounds(0, 1, 0, 1, 0, 1);
    sample->SetSampleDimensions(n, n, n);
    sample->ComputeNormalsOff();
    auto fe = vtkSmartPointer<vtkFlyingEdges3D>::New();
    fe->SetInputConnection(sample->GetOutputPort());
    fe->SetValue(0, 0.0);
    fe->ComputeScalarsOff();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(fe->GetOutputPort());
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(clean->GetOutputPort());
    normals->SplittingOff();
    normals->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(normals->GetOutput());
    return mesh;
}

// vtkDecimatePro set as decimateSurface sets it.
vtkSmartPointer<vtkDecimatePro> bareDecimate(vtkPolyData *input, double angle, double percent)
{
    auto d = vtkSmartPointer<vtkDecimatePro>::New();
    d->SetInputData(input);
    d->SplittingOff();
    d->PreserveTopologyOn();
    d->BoundaryVertexDeletionOff();
    d->SetErrorIsAbsolute(1);
    d->SetMaximumError(0.002);
    d->SetDegree(10);
    d->SetFeatureAngle(angle);
    d->SetTargetReduction(percent / 100.0);
    return d;
}

// A quad mesh as an OBJ or PLY file brings it: an n x n grid over [0,1]^2 whose
// height is a few sine waves, so the decimation has curvature to weigh.
vtkSmartPointer<vtkPolyData> quadMesh(int n)
{
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    plane->SetOrigin(0, 0, 0);
    plane->SetPoint1(1, 0, 0);
    plane->SetPoint2(0, 1, 0);
    plane->SetResolution(n, n);
    plane->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(plane->GetOutput());
    vtkPoints *points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        p[2] = 0.05 * std::sin(12 * p[0]) * std::cos(9 * p[1]) + 0.02 * std::sin(31 * (p[0] + p[1]));
        points->SetPoint(i, p);
    }
    return mesh;
}

// decimateSurface(copy, 45, 75) against the bare filters on a copy: vtkDecimatePro,
// after vtkTriangleFilter when the mesh holds more than triangles.
void registerDecimation(const std::string &name, vtkPolyData *mesh, bool triangulate)
{
    const std::string ours = name + "/ours", bare = name + "/bare";
    benchmark::RegisterBenchmark(ours.c_str(), [ours, mesh](benchmark::State &s) {
        timed(s, ours, [mesh] {
            auto copy = vtkSmartPointer<vtkPolyData>::New();
            copy->DeepCopy(mesh);
            std::streambuf *old = std::cout.rdbuf(nullptr);
            TVX::decimateSurface(copy, 45, 75);
            std::cout.rdbuf(old);
            return copy->GetNumberOfCells();
        });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(bare.c_str(), [bare, mesh, triangulate](benchmark::State &s) {
        timed(s, bare, [mesh, triangulate] {
            auto copy = vtkSmartPointer<vtkPolyData>::New();
            copy->DeepCopy(mesh);
            auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
            vtkPolyData *input = copy;
            if (triangulate) {
                triangles->SetInputData(copy);
                triangles->PassVertsOff();
                triangles->PassLinesOff();
                triangles->Update();
                input = triangles->GetOutput();
            }
            auto d = bareDecimate(input, 45, 75);
            d->Update();
            return d->GetOutput()->GetNumberOfCells();
        });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}

// The dock's path: one selected mesh in the surface view, "Apply" at 75 % and 45 degrees.
void registerDockDecimation(TVX::zelMainWindow &window, vtkPolyData *mesh)
{
    TVX::zelPolyWindow *view = window.layoutManager->polyWindow;
    TVX::zelSurface *surface = TVX::addSurface(view->surfaceList, window.nextMeshId++, "noise", "");
    view->renderer()->AddActor(surface->actor);
    auto restore = [surface, mesh] {
        surface->mesh->DeepCopy(mesh);
        surface->normals->SetInputData(surface->mesh);
        surface->normals->Update();
        surface->selected = true;
        qvbench::drainEvents();
    };
    TVX::zelQSurfacePropertiesDialog *dock = window.surfacePanel;
    dock->findChild<QDoubleSpinBox *>("p_percent_spiner")->setValue(75);
    dock->findChild<QDoubleSpinBox *>("p_feature_angle_spiner")->setValue(45);
    benchmark::RegisterBenchmark("dock_decimate/ours", [dock, surface, restore](benchmark::State &s) {
        timed(
            s, "dock_decimate/ours",
            [dock, surface] {
                std::streambuf *old = std::cout.rdbuf(nullptr);
                dock->decimate_cb();
                std::cout.rdbuf(old);
                return surface->mesh->GetNumberOfCells();
            },
            restore);
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    auto copy = std::make_shared<vtkSmartPointer<vtkPolyData>>();
    benchmark::RegisterBenchmark("dock_decimate/bare", [mesh, copy](benchmark::State &s) {
        timed(
            s, "dock_decimate/bare",
            [copy] {
                auto d = bareDecimate(*copy, 45, 75);
                auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
                normals->SetInputConnection(d->GetOutputPort());
                normals->SetFeatureAngle(80);
                normals->Update();
                return normals->GetOutput()->GetNumberOfCells();
            },
            [mesh, copy] {
                *copy = vtkSmartPointer<vtkPolyData>::New();
                (*copy)->DeepCopy(mesh);
            });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    bool small = false, check = false;
    std::vector<char *> rest = qvbench::splitViewBenchArgs(argc, argv, check, small);
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());

    // A main window for the dock, with throw-away settings and no update check.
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
    window->applyLayout(TVX::zelQLayoutManager::SurfaceOnly);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get())) {
        std::cerr << "the window was never shown (no X server?)" << std::endl;
        return 2;
    }
    vtkObject::GlobalWarningDisplayOff();

    std::vector<std::unique_ptr<VolumeCase>> volumes;
    const std::vector<std::array<int, 3>> sizes =
        small ? std::vector<std::array<int, 3>>{{64, 64, 64}} : std::vector<std::array<int, 3>>{{256, 256, 256}, {512, 512, 500}};
    for (const auto &sz : sizes) {
        auto vc = std::make_unique<VolumeCase>();
        std::ostringstream name;
        name << sz[0] << "x" << sz[1] << "x" << sz[2];
        vc->name = name.str();
        vc->volume = TVX::addVolume(vc->list, 1, vc->name, "");
        auto image = qvbench::phantom(sz[0], sz[1], sz[2]);
        double raw[2];
        image->GetScalarRange(raw);
        // Bone level: the shell and the balls, above the soft body (the record
        // rescales the raw range onto 0..65535).
        vc->iso = (1400.0 - raw[0]) / (raw[1] - raw[0]) * 65535.0;
        vc->volume->setImageData(image);
        vc->volume->initVolumeProperty();
        vc->volume->setMapperType(TVX::GPUMapper);
        const double range[2] = {vc->volume->scalarMinimum, vc->volume->scalarMaximum};
        vc->volume->isoSurfacePreview.build(vc->volume->gpuMapper, range, vc->iso);
        vc->volume->isoSurfacePreview.visible = true;
        registerVolume(*vc);
        volumes.push_back(std::move(vc));
    }

    auto mesh = perlinMesh(small ? 96 : 256);
    std::cout << "Decimation input: " << mesh->GetNumberOfCells() << " triangles" << std::endl;
    registerDecimation("decimate", mesh, false);
    registerDockDecimation(*window, mesh);

    auto quads = quadMesh(small ? 150 : 600);
    std::cout << "Quad decimation input: " << quads->GetNumberOfCells() << " quads" << std::endl;
    registerDecimation("decimate_quads", quads, true);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::cout << "\nSMP backend " << vtkSMPTools::GetBackend() << ", threads "
              << vtkSMPTools::GetEstimatedNumberOfThreads() << "\n";
    for (const auto &[key, r] : results)
        std::cout << key << ": " << r.best << " s, " << r.cells << " triangles, peak RSS growth "
                  << r.peakGrowthKb / 1024 << " MiB\n";

    bool ok = true;
    auto expectRatio = [&](const std::string &a, const std::string &b, double limit) {
        const double ratio = results[a].best / results[b].best;
        const bool pass = ratio <= limit;
        std::cout << a << " / " << b << " = " << ratio << (pass ? " <= " : " > ") << limit << "\n";
        ok = ok && pass;
    };
    for (const auto &vc : volumes) {
        expectRatio("ours/" + vc->name, "bare_flying_edges/" + vc->name, 1.2);
        expectRatio("ours/" + vc->name, "bare_marching_cubes/" + vc->name, 0.5);
        if (results["ours/" + vc->name].cells != results["bare_flying_edges/" + vc->name].cells) {
            std::cout << "triangle counts differ for " << vc->name << "\n";
            ok = false;
        }
        TVX::destroyVolumeList(vc->list);
    }
    for (const char *kind : {"decimate", "decimate_quads", "dock_decimate"}) {
        const std::string ours = std::string(kind) + "/ours", bare = std::string(kind) + "/bare";
        expectRatio(ours, bare, 1.1);
        if (results[ours].cells != results[bare].cells) {
            std::cout << kind << " cell counts differ\n";
            ok = false;
        }
    }
    // The window's meshes belong to this program, not to the view.
    TVX::zelPolyWindow *view = window->layoutManager->polyWindow;
    while (!view->surfaceList.empty())
        window->deleteMesh(view->surfaceList.front());
    window.reset();
    return check && !ok ? 1 : 0;
}
