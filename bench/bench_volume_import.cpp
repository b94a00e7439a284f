// Volume-file import against the bare library read it is built on.
//
//   bench_volume_import --workdir DIR [--small]
//
// Generates a signed 16-bit CT-like phantom once into DIR (512^3 .mha, 256^3 .nrrd
// and the same 256^3 .nrrd with its x and y directions flipped, or 64^3 each with
// --small), then times, each in a fresh child process and as the median of three
// (seven for the short .nrrd reads, whose run-to-run spread is as large as their margin),
// (a) the bare read (vtkMetaImageReader for .mha, itk::ImageFileReader<short> for
// .nrrd) and (b) the import as the program runs it: the read in a worker of the
// file service (started and answering before the clock starts, and the SMP thread
// pool up), the voxels mapped
// back and put into a record with factors 1, which also brings the flipped file to
// identity axes. Apart from the timed runs, three more of each import sample its
// footprint: the program's and the worker's Pss plus the memfds open in them (or
// the service) that none maps, at its peak above the program's Pss before the
// import. At full size it exits 1 when the import takes more than 1.5x the bare
// read (1.25x for the two .nrrd files), the footprint exceeds 3x the 16-bit voxel
// bytes, the program holds (Pss) more than 1.1x of them more after the import, or
// the import of a one-voxel file takes more than 5 ms.
#include "benchcommon.h"

#include "data/zelitkfactories.h"
#include "data/zelvolumedata.h"
#include "fileservice/zelfileservice.h"
#include "fileservice/zelfsroads.h"

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkMultiThreaderBase.h>
#include <itkObject.h>
#include <vtkImageData.h>
#include <vtkMetaImageReader.h>
#include <vtkObject.h>
#include <vtkSMPTools.h>
#include <vtkSmartPointer.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace {

struct Volume
{
    std::string path;
    int n;
};

void writeVolume(const std::string &path, int n, bool nrrd, bool flipped = false)
{
    std::ostringstream header;
    if (nrrd && flipped)
        header << "NRRD0004\ntype: short\ndimension: 3\nspace: left-posterior-superior\nsizes: " << n << " " << n
               << " " << n
               << "\nspace directions: (-0.5,0,0) (0,-0.5,0) (0,0,0.5)\nspace origin: (0,0,0)\nendian: little\n"
                  "encoding: raw\n\n";
    else if (nrrd)
        header << "NRRD0004\ntype: short\ndimension: 3\nsizes: " << n << " " << n << " " << n
               << "\nspacings: 0.5 0.5 0.5\nendian: little\nencoding: raw\n\n";
    else
        header << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                  "CompressedData = False\nOffset = 0 0 0\nElementSpacing = 0.5 0.5 0.5\nDimSize = "
               << n << " " << n << " " << n << "\nElementType = MET_SHORT\nElementDataFile = LOCAL\n";
    qvbench::writePhantomFile(path, header.str(), n, n, n);
}

// Child side: one measured read, then "RESULT seconds rssBeforeKb hwmKb".
int runChildMode(const std::string &mode, const std::string &path)
{
    TVX::registerItkFactories();
    vtkObject::GlobalWarningDisplayOff();
    itk::Object::GlobalWarningDisplayOff();
    // "import-memory": the import again, its footprint sampled (apart from the
    // timed runs, which the sampling's reads of /proc would slow).
    const bool memory = mode == "import-memory";
    pid_t service = -1;
    if (mode == "import" || memory) {
        // As at the program's start: the service is running before the first import.
        TVX::zelFsOutcome warm;
        TVX::zelFsReadVolumeFile(path + ".none", warm);
        // And its SMP thread pool up, as in a program that has computed anything:
        // TBB's first use loads its allocator and starts its threads (about 20 ms).
        qvbench::warmThreadPool();
        // An import is picked in a dialog, long after the service has readied its
        // next worker: the timed request meets an idle service.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (memory)
            service = TVX::zelFileService::instance().pid();
    }
    // Kept past the timed read, so what the process holds after it can be measured.
    TVX::zelVolumeData record(1, "bench", path);
    return qvbench::timedChildRead([&] {
        bool ok = false;
        if (mode == "bare-mha") {
            auto reader = vtkSmartPointer<vtkMetaImageReader>::New();
            reader->SetFileName(path.c_str());
            reader->Update();
            ok = reader->GetOutput()->GetNumberOfPoints() > 1;
        } else if (mode == "bare-nrrd") {
            auto reader = itk::ImageFileReader<itk::Image<short, 3>>::New();
            reader->SetFileName(path);
            try {
                reader->Update();
                ok = true;
            } catch (const itk::ExceptionObject &e) {
                std::cerr << e << std::endl;
            }
        } else if (mode == "import" || memory) {
            TVX::zelFsOutcome outcome;
            TVX::zelAxisFlips flips;
            const auto t0 = std::chrono::steady_clock::now();
            vtkSmartPointer<vtkImageData> image = TVX::zelFsReadVolumeFile(path, outcome, &flips);
            const auto t1 = std::chrono::steady_clock::now();
            if (image)
                record.setImageData(image, flips);
            // QV_BENCH_SPLIT=1: where the time goes, the service's part and the record's.
            if (std::getenv("QV_BENCH_SPLIT"))
                std::fprintf(stderr, "split: through the service %.2f ms, setImageData %.2f ms\n",
                             std::chrono::duration<double, std::milli>(t1 - t0).count(),
                             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
            image = nullptr;
            ok = record.image != nullptr;
        }
        return ok;
    }, service);
}

std::map<std::string, std::vector<qvbench::ChildResult>> g_results;

void measure(benchmark::State &state, const std::string &mode, const std::string &path, const std::string &key)
{
    qvbench::measureChild(state, mode, path, g_results[key]);
}

} // namespace

int main(int argc, char **argv)
{
    qvbench::ImportArgs args;
    if (const std::optional<int> exit = qvbench::parseImportArgs(
            argc, argv, "usage: bench_volume_import --workdir DIR [--small] [benchmark options]", runChildMode, args))
        return *exit;
    const std::string &workdir = args.workdir;
    const bool small = args.small;
    mkdir(workdir.c_str(), 0755);
    const int bigN = small ? 64 : 512, nrrdN = small ? 64 : 256;
    const Volume mha{workdir + "/phantom" + std::to_string(bigN) + ".mha", bigN};
    const Volume nrrd{workdir + "/phantom" + std::to_string(nrrdN) + ".nrrd", nrrdN};
    const Volume flipped{workdir + "/phantom" + std::to_string(nrrdN) + "-flipped-xy.nrrd", nrrdN};
    std::cout << "Generating data in " << workdir << " (once)..." << std::endl;
    writeVolume(mha.path, mha.n, false);
    writeVolume(nrrd.path, nrrd.n, true);
    writeVolume(flipped.path, flipped.n, true, true);
    const Volume voxel{workdir + "/one-voxel.mha", 1};
    writeVolume(voxel.path, 1, false);

    // Warm the page cache so every child reads from memory.
    for (const Volume *v : {&mha, &nrrd, &flipped}) {
        std::ifstream in(v->path, std::ios::binary);
        std::vector<char> buf(1 << 20);
        while (in.read(buf.data(), std::streamsize(buf.size())) || in.gcount() > 0) {
        }
    }

    constexpr int kShortRuns = 7;
    benchmark::RegisterBenchmark("bare_read/mha", measure, "bare-mha", mha.path, "bare-mha")
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("import/mha", measure, "import", mha.path, "import-mha")
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bare_read/nrrd", measure, "bare-nrrd", nrrd.path, "bare-nrrd")
        ->UseManualTime()->Iterations(kShortRuns)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("import/nrrd", measure, "import", nrrd.path, "import-nrrd")
        ->UseManualTime()->Iterations(kShortRuns)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bare_read/nrrd_flipped_xy", measure, "bare-nrrd", flipped.path, "bare-nrrd-flipped")
        ->UseManualTime()->Iterations(kShortRuns)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("import/nrrd_flipped_xy", measure, "import", flipped.path, "import-nrrd-flipped")
        ->UseManualTime()->Iterations(kShortRuns)->Unit(benchmark::kMillisecond);
    for (const auto &[name, path] : std::vector<std::pair<std::string, std::string>>{
             {"mha", mha.path}, {"nrrd", nrrd.path}, {"nrrd-flipped", flipped.path}})
        benchmark::RegisterBenchmark(("import_memory_sampled/" + name).c_str(), measure, "import-memory", path,
                                     "memory-" + name)
            ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("import/one_voxel", measure, "import", voxel.path, "import-voxel")
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    qvbench::runBenchmarks(args.rest);

    std::cout << "\nthreads: VTK SMP " << vtkSMPTools::GetEstimatedNumberOfThreads() << " (" << vtkSMPTools::GetBackend()
              << "), ITK default " << itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads() << std::endl;
    bool missed = false;
    struct Row
    {
        std::string format;
        int n;
        double target;
        size_t runs;
    };
    for (const auto &[format, n, target, runs] :
         std::vector<Row>{{"mha", mha.n, 1.5, 3}, {"nrrd", nrrd.n, 1.25, size_t(kShortRuns)},
                          {"nrrd-flipped", flipped.n, 1.25, size_t(kShortRuns)}}) {
        const auto &bare = g_results["bare-" + format];
        const auto &imp = g_results["import-" + format];
        const auto &mem = g_results["memory-" + format];
        if (bare.size() != runs || imp.size() != runs || mem.size() != 3) {
            std::cout << format << ": incomplete runs" << std::endl;
            missed = true;
            continue;
        }
        const std::vector<double> tb = qvbench::secondsOf(bare), ti = qvbench::secondsOf(imp),
                                  growth = qvbench::growthBytesOf(imp);
        long hwm = 0;
        for (const auto &r : imp)
            hwm = std::max(hwm, r.hwmKb);
        const double voxelBytes = 2.0 * n * n * n;
        const double ratio = qvbench::median(ti) / qvbench::median(tb);
        const double growthRatio = qvbench::median(growth) / voxelBytes;
        const double footprint = qvbench::median(qvbench::footprintBytesOf(mem)) / voxelBytes,
                     held = qvbench::median(qvbench::heldBytesOf(mem)) / voxelBytes;
        std::printf("%s %d^3: bare read %.3f s, import %.3f s, ratio %.2f (target <= %.2f) [runs: bare %s; import "
                    "%s]\n  program peak RSS %.1f MiB, growth %.1f MiB = %.2fx the 16-bit voxel bytes %.0f; "
                    "program + worker footprint %.2fx (target <= 3), held after %.2fx (target <= 1.1)\n",
                    format.c_str(), n, qvbench::median(tb), qvbench::median(ti), ratio, target,
                    qvbench::listOf(tb).c_str(), qvbench::listOf(ti).c_str(), hwm / 1024.0,
                    qvbench::median(growth) / 1048576.0, growthRatio, voxelBytes, footprint, held);
        if (ratio > target || footprint > 3.0 || held > 1.1)
            missed = true;
    }
    const auto &voxelRuns = g_results["import-voxel"];
    const double voxelSeconds = voxelRuns.size() == 3 ? qvbench::median(qvbench::secondsOf(voxelRuns)) : 1e9;
    std::printf("one voxel through the file service: %.2f ms (target <= 5) [runs: %s]\n", voxelSeconds * 1000.0,
                qvbench::listOf(qvbench::secondsOf(voxelRuns)).c_str());
    if (voxelSeconds > 0.005)
        missed = true;
    if (missed && !small) {
        std::cout << "A target was missed." << std::endl;
        return 1;
    }
    return 0;
}
