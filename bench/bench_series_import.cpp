// DICOM series import against the bare ITK series read it is built on.
//
//   bench_series_import --workdir DIR [--small]
//
// Generates, once, 500 axial slices of 512 x 512 int16 of the phantom of
// bench_volume_import (32 of 128 x 128 with --small) as a DICOM series written by
// ITK's GDCM writer. Then times, each in a fresh child process and as the median of
// three, (a) GDCMSeriesFileNames (series details on) plus ImageSeriesReader<short>
// with GDCMImageIO and (b) readImageSeries plus setImageData on a fresh record. At
// full size it exits 1 when (b) takes more than 1.3x (a) or its peak RSS grows by
// more than 3x the 16-bit voxel bytes.
#include "benchcommon.h"
#include "dicomseriesgen.h"

#include "data/zelimageseries.h"
#include "data/zelitkfactories.h"
#include "data/zelvolumedata.h"

#include <itkGDCMSeriesFileNames.h>
#include <itkImageSeriesReader.h>
#include <itkMultiThreaderBase.h>
#include <itkObject.h>
#include <vtkImageData.h>
#include <vtkObject.h>
#include <vtkSMPTools.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <iostream>
#include <map>
#include <sys/stat.h>

namespace {

int runChildMode(const std::string &mode, const std::string &folder)
{
    TVX::registerItkFactories();
    vtkObject::GlobalWarningDisplayOff();
    itk::Object::GlobalWarningDisplayOff();
    return qvbench::timedChildRead([&] {
        bool ok = false;
        if (mode == "bare") {
            try {
                auto names = itk::GDCMSeriesFileNames::New();
                names->SetUseSeriesDetails(true);
                names->SetDirectory(folder);
                const auto &uids = names->GetSeriesUIDs();
                if (!uids.empty()) {
                    auto reader = itk::ImageSeriesReader<itk::Image<short, 3>>::New();
                    reader->SetImageIO(itk::GDCMImageIO::New());
                    reader->SetFileNames(names->GetFileNames(uids.front()));
                    reader->Update();
                    ok = true;
                }
            } catch (const itk::ExceptionObject &e) {
                std::cerr << e << std::endl;
            }
        } else if (mode == "import") {
            std::stringstream sink; // the tag dump is not part of the measurement's output
            std::streambuf *saved = std::cout.rdbuf(sink.rdbuf());
            TVX::zelVolumeData record(1, "bench", folder);
            vtkImageData *image = TVX::readImageSeries(record.metaDataMap, folder);
            if (image) {
                record.setImageData(image);
                image->Delete();
                ok = record.image != nullptr;
            }
            std::cout.rdbuf(saved);
        }
        return ok;
    });
}

std::map<std::string, std::vector<qvbench::ChildResult>> g_results;

void measure(benchmark::State &state, const std::string &mode, const std::string &folder)
{
    qvbench::measureChild(state, mode, folder, g_results[mode]);
}

} // namespace

int main(int argc, char **argv)
{
    qvbench::ImportArgs args;
    if (const std::optional<int> exit = qvbench::parseImportArgs(
            argc, argv, "usage: bench_series_import --workdir DIR [--small] [benchmark options]", runChildMode, args))
        return *exit;
    const std::string &workdir = args.workdir;
    const bool small = args.small;
    const int n = small ? 128 : 512, slices = small ? 32 : 500;
    mkdir(workdir.c_str(), 0755);
    const std::string folder = workdir + "/series" + std::to_string(n) + "x" + std::to_string(slices);
    const std::string done = folder + ".complete";
    if (!qvbench::fileExists(done)) {
        std::cout << "Generating " << slices << " DICOM slices in " << folder << " (once)..." << std::endl;
        mkdir(folder.c_str(), 0755);
        TVX::registerItkFactories();
        std::vector<short> slice;
        qvdicom::writeDicomSeries(folder, "ct", n, n, slices, "1.2.826.0.1.3680043.99.500",
                                  [&](short *out, int z) {
                                      qvbench::phantomSlice(slice, z, n, n, slices);
                                      std::copy(slice.begin(), slice.end(), out);
                                  });
        std::ofstream(done) << "ok\n";
    }
    // Warm the page cache.
    qvbench::runChild({"--child", "bare", folder});

    benchmark::RegisterBenchmark("bare_series_read", measure, "bare", folder)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("series_import", measure, "import", folder)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    qvbench::runBenchmarks(args.rest);

    const auto &bare = g_results["bare"];
    const auto &imp = g_results["import"];
    if (bare.size() != 3 || imp.size() != 3) {
        std::cout << "incomplete runs" << std::endl;
        return small ? 0 : 1;
    }
    const std::vector<double> tb = qvbench::secondsOf(bare), ti = qvbench::secondsOf(imp),
                              growth = qvbench::growthBytesOf(imp);
    const double voxelBytes = 2.0 * n * n * slices;
    const double ratio = qvbench::median(ti) / qvbench::median(tb);
    const double growthRatio = qvbench::median(growth) / voxelBytes;
    std::cout << "\nthreads: VTK SMP " << vtkSMPTools::GetEstimatedNumberOfThreads() << ", ITK default "
              << itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads() << std::endl;
    std::printf("%d x %d x %d: bare series read %.3f s, import %.3f s, ratio %.2f (target <= 1.3); peak RSS growth "
                "%.1f MiB = %.2fx the 16-bit voxel bytes %.0f (target <= 3)\n",
                n, n, slices, qvbench::median(tb), qvbench::median(ti), ratio, qvbench::median(growth) / 1048576.0,
                growthRatio, voxelBytes);
    if (!small && (ratio > 1.3 || growthRatio > 3.0)) {
        std::cout << "A target was missed." << std::endl;
        return 1;
    }
    return 0;
}
