// Iso-surface extraction and decimation against the bare VTK filters they wrap.
//
//   bench_surface [--small] [--check] [google-benchmark flags]
//
// Volumes (generated in memory, deterministic): a CT-like phantom (ellipsoid body,
// shell, two dense balls, sigma-1 smoothing, low noise with a fixed seed) as
// unsigned 16-bit 0..65535, spacing (0.7, 0.7, 1), at 256^3 and 512x512x500 (64^3
// with --small). Per volume: ours (extractSurface, preview visible, no cropping),
// bare vtkFlyingEdges3D, bare vtkMarchingCubes, and ours cropped to the central
// half against bare vtkExtractVOI + flying edges. Decimation: the zero iso-surface
// of vtkPerlinNoise (frequency 6) on [0,1]^3 at 256^3, cleaned and with normals,
// decimateSurface(copy, 45, 75) against a bare vtkDecimatePro with the same
// settings. Each case: one warm-up, then best of 3. --check exits 1 when extraction
// takes more than 1.2x bare flying edges or 0.5x bare marching cubes, or decimation
// more than 1.1x bare vtkDecimatePro.
#include "benchcommon.h"

#include "data/zelmeshfiles.h"
#include "data/zelvolume.h"

#include <vtkCleanPolyData.h>
#include <vtkDecimatePro.h>
#include <vtkExtractVOI.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkMarchingCubes.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPerlinNoise.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSMPTools.h>
#include <vtkSampleFunction.h>
#include <vtkSmartPointer.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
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

vtkSmartPointer<vtkImageData> phantom(int nx, int ny, int nz)
{
    auto raw = vtkSmartPointer<vtkImageData>::New();
    raw->SetDimensions(nx, ny, nz);
    raw->SetSpacing(0.7, 0.7, 1.0);
    raw->AllocateScalars(VTK_FLOAT, 1);
    auto *p = static_cast<float *>(raw->GetScalarPointer());
    std::uint64_t rng = 0x9E3779B97F4A7C15ull;
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const double cx = (x - nx / 2.0) / (nx / 2.0), cy = (y - ny / 2.0) / (ny / 2.0),
                             cz = (z - nz / 2.0) / (nz / 2.0);
                const double r = std::sqrt(cx * cx / 0.64 + cy * cy / 0.49 + cz * cz / 0.81);
                double v = 0; // air
                if (r <= 1.0)
                    v = r > 0.92 ? 1700 : 1040; // shell, body
                const double b1 = (cx - 0.3) * (cx - 0.3) + (cy + 0.2) * (cy + 0.2) + cz * cz;
                const double b2 = (cx + 0.35) * (cx + 0.35) + (cy - 0.1) * (cy - 0.1) + (cz - 0.2) * (cz - 0.2);
                if (b1 < 0.04 || b2 < 0.02)
                    v = 2200; // dense balls
                rng ^= rng << 13;
                rng ^= rng >> 7;
                rng ^= rng << 17;
                v += (double(rng >> 11) / double(1ull << 53) - 0.5) * 20.0;
                *p++ = static_cast<float>(std::max(0.0, v));
            }
    auto smooth = vtkSmartPointer<vtkImageGaussianSmooth>::New();
    smooth->SetInputData(raw);
    smooth->SetStandardDeviations(1, 1, 1);
    smooth->SetRadiusFactors(2, 2, 2);
    smooth->Update();
    auto out = vtkSmartPointer<vtkImageData>::New();
    out->DeepCopy(smooth->GetOutput());
    return out;
}

void timed(benchmark::State &state, const std::string &key, const std::function<vtkIdType()> &run)
{
    run(); // warm-up
    Result &r = results[key];
    for (auto _ : state) {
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

vtkIdType bareFlyingEdges(vtkAlgorithmOutput *port, vtkImageData *image, double iso)
{
    auto fe = vtkSmartPointer<vtkFlyingEdges3D>::New();
    if (port)
        fe->SetInputConnection(port);
    else
        fe->SetInputData(image);
    fe->SetValue(0, iso);
    fe->ComputeNormalsOn();
    fe->ComputeGradientsOff();
    fe->ComputeScalarsOff();
    fe->Update();
    return fe->GetOutput()->GetNumberOfCells();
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
            std::streambuf *old = std::cout.rdbuf(nullptr);
            vtkPolyData *mesh = p.extractSurface();
            std::cout.rdbuf(old);
            const vtkIdType cells = mesh ? mesh->GetNumberOfCells() : 0;
            if (mesh)
                mesh->Delete();
            return cells;
        });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("bare_flying_edges/" + n).c_str(), [v, n, &vc](benchmark::State &s) {
        timed(s, "bare_flying_edges/" + n, [v, &vc] { return bareFlyingEdges(nullptr, v->image, vc.iso); });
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
            std::streambuf *old = std::cout.rdbuf(nullptr);
            vtkPolyData *mesh = p.extractSurface();
            std::cout.rdbuf(old);
            p.mapper->CroppingOff();
            const vtkIdType cells = mesh ? mesh->GetNumberOfCells() : 0;
            if (mesh)
                mesh->Delete();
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
            return bareFlyingEdges(voi->GetOutputPort(), nullptr, vc.iso);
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

} // namespace

int main(int argc, char **argv)
{
    bool small = false, check = false;
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--small") == 0)
            small = true;
        else if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else
            rest.push_back(argv[i]);
    }
    int restc = static_cast<int>(rest.size());
    benchmark::Initialize(&restc, rest.data());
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
        auto image = phantom(sz[0], sz[1], sz[2]);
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
    benchmark::RegisterBenchmark("decimate/ours", [&mesh](benchmark::State &s) {
        timed(s, "decimate/ours", [&mesh] {
            auto copy = vtkSmartPointer<vtkPolyData>::New();
            copy->DeepCopy(mesh);
            std::streambuf *old = std::cout.rdbuf(nullptr);
            TVX::decimateSurface(copy, 45, 75);
            std::cout.rdbuf(old);
            return copy->GetNumberOfCells();
        });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("decimate/bare", [&mesh](benchmark::State &s) {
        timed(s, "decimate/bare", [&mesh] {
            auto copy = vtkSmartPointer<vtkPolyData>::New();
            copy->DeepCopy(mesh);
            auto d = vtkSmartPointer<vtkDecimatePro>::New();
            d->SetInputData(copy);
            d->SplittingOff();
            d->PreserveTopologyOn();
            d->BoundaryVertexDeletionOff();
            d->SetErrorIsAbsolute(1);
            d->SetMaximumError(0.002);
            d->SetDegree(10);
            d->SetFeatureAngle(45);
            d->SetTargetReduction(0.75);
            d->Update();
            return d->GetOutput()->GetNumberOfCells();
        });
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
    expectRatio("decimate/ours", "decimate/bare", 1.1);
    if (results["decimate/ours"].cells != results["decimate/bare"].cells) {
        std::cout << "decimation cell counts differ\n";
        ok = false;
    }
    return check && !ok ? 1 : 0;
}
