// DICOM series import against the bare ITK series read it is built on and a
// stand-alone converter.
//
//   bench_series_import [--workdir DIR] [--small] [--check]
//
// Generates, once, 500 axial slices of 512 x 512 int16 of the phantom of
// bench_volume_import (32 of 128 x 128 with --small) as one DICOM series written
// by ITK's GDCM writer, and an RLE-compressed copy of it written by GDCM. Then
// times, each in a fresh child process and as the median of three, on both
// series: (a) GDCMSeriesFileNames (series details on) plus ImageSeriesReader<short>
// with GDCMImageIO, (b) readImageSeries plus setImageData on a fresh record, with
// ITK's default thread count set to 8 and to 2 (the 2-thread rows on 2 cores, the
// service and its worker included), and (c) dcm2niix converting the
// series to one uncompressed NIfTI file (-z n -b n), skipped with a note when the
// tool is absent. The work folder defaults to /tmp/qv-bench-series. With --check
// at full size it exits 1 when, on 8 threads, (b) takes more than 1.5x (c) or
// more than 0.5x (a), the footprint of the import (the program's and the worker's
// Pss and the memfds in transit, at their peak above the program's before it)
// exceeds 2.2x the 16-bit voxel bytes, or the program holds more than 1.1x of them
// after it. The 2-thread ratios are printed without a target.
#include "benchcommon.h"
#include "dicomseriesgen.h"

#include "data/zelimageseries.h"
#include "data/zelitkfactories.h"
#include "data/zelvolumedata.h"
#include "fileservice/zelfileservice.h"
#include "fileservice/zelfsroads.h"

#include <itkGDCMSeriesFileNames.h>
#include <itkImageSeriesReader.h>
#include <itkMultiThreaderBase.h>
#include <itkObject.h>
#include <vtkImageData.h>
#include <vtkObject.h>
#include <vtkSMPTools.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <sstream>
#include <iostream>
#include <map>
#include <sys/stat.h>

namespace {

// Converts the series with dcm2niix into a fresh folder beside it; true when it
// wrote exactly one NIfTI file, so both readers took the files as one series.
bool runDcm2niix(const std::string &folder)
{
    const QString out = QString::fromStdString(folder) + ".nii-out";
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("dcm2niix", {"-z", "n", "-b", "n", "-f", "volume", "-o", out, QString::fromStdString(folder)});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::cerr << p.readAll().toStdString() << std::endl;
        return false;
    }
    const QStringList written = QDir(out).entryList({"*.nii"}, QDir::Files);
    if (written.size() != 1)
        std::cerr << "dcm2niix wrote " << written.size() << " volumes: " << p.readAll().toStdString() << std::endl;
    return written.size() == 1;
}

// Modes: "bare", "dcm2niix", "import<threads>".
int runChildMode(const std::string &mode, const std::string &folder)
{
    TVX::registerItkFactories();
    vtkObject::GlobalWarningDisplayOff();
    itk::Object::GlobalWarningDisplayOff();
    // "memory<threads>": the import again, its footprint sampled (apart from the
    // timed runs, which the sampling's reads of /proc would slow).
    const bool memory = mode.rfind("memory", 0) == 0;
    pid_t service = -1;
    if (mode.rfind("import", 0) == 0 || memory) {
        const int threads = std::atoi(mode.c_str() + 6);
        // The worker does the reading: it runs on as many cores as this process may,
        // since the service it forks from inherits this affinity and sizes its
        // threads by it. So a 2-thread row is the import on 2 cores, not only 2
        // threads in a process that reads nothing.
        qvbench::limitToCores(threads);
        itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(threads);
        // As at the program's start: the service is running before the first import.
        std::map<std::string, std::string> none;
        TVX::zelFsOutcome warm;
        TVX::zelFsReadImageSeries(folder + "/none", none, warm);
        // And the SMP thread pool up, as in a program that has computed anything.
        qvbench::warmThreadPool();
        if (memory)
            service = TVX::zelFileService::instance().pid();
    }
    // Kept past the timed read, so what the process holds after it can be measured.
    TVX::zelVolumeData record(1, "bench", folder);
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
        } else if (mode == "dcm2niix") {
            ok = runDcm2niix(folder);
        } else if (mode.rfind("import", 0) == 0 || memory) {
            // As the program imports: the series read in a worker of the file service.
            TVX::zelFsOutcome outcome;
            vtkSmartPointer<vtkImageData> image = TVX::zelFsReadImageSeries(folder, record.metaDataMap, outcome);
            if (image)
                record.setImageData(image);
            image = nullptr;
            ok = record.image != nullptr;
        }
        return ok;
    }, service);
}

std::map<std::string, std::vector<qvbench::ChildResult>> g_results;

void measure(benchmark::State &state, const std::string &mode, const std::string &folder)
{
    qvbench::measureChild(state, mode, folder, g_results[folder + "|" + mode]);
}

struct Series
{
    std::string name, folder;
};

const std::vector<int> kThreads = {8, 2};

std::string importMode(int threads)
{
    return "import" + std::to_string(threads);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> argList;
    bool check = false, haveWorkdir = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") {
            check = true;
            continue;
        }
        haveWorkdir = haveWorkdir || a == "--workdir";
        argList.push_back(argv[i]);
    }
    static char workdirFlag[] = "--workdir", defaultWorkdir[] = "/tmp/qv-bench-series";
    if (!haveWorkdir) {
        argList.push_back(workdirFlag);
        argList.push_back(defaultWorkdir);
    }
    qvbench::ImportArgs args;
    if (const std::optional<int> exit = qvbench::parseImportArgs(
            int(argList.size()), argList.data(),
            "usage: bench_series_import [--workdir DIR] [--small] [--check] [benchmark options]", runChildMode, args))
        return *exit;
    const std::string &workdir = args.workdir;
    const bool small = args.small;
    const int n = small ? 128 : 512, slices = small ? 32 : 500;
    mkdir(workdir.c_str(), 0755);
    const std::string folder = workdir + "/series" + std::to_string(n) + "x" + std::to_string(slices);
    const std::string rleFolder = folder + "-rle";
    const std::string done = folder + ".complete", rleDone = rleFolder + ".complete";
    TVX::registerItkFactories();
    if (!qvbench::fileExists(done)) {
        std::cout << "Generating " << slices << " DICOM slices in " << folder << " (once)..." << std::endl;
        mkdir(folder.c_str(), 0755);
        std::vector<short> slice;
        qvdicom::writeDicomSeries(folder, "ct", n, n, slices, "1.2.826.0.1.3680043.99.500",
                                  [&](short *out, int z) {
                                      qvbench::phantomSlice(slice, z, n, n, slices);
                                      std::copy(slice.begin(), slice.end(), out);
                                  });
        std::ofstream(done) << "ok\n";
    }
    if (!qvbench::fileExists(rleDone)) {
        std::cout << "Writing the RLE copy in " << rleFolder << " (once)..." << std::endl;
        mkdir(rleFolder.c_str(), 0755);
        std::vector<std::string> files;
        for (const QFileInfo &f : QDir(QString::fromStdString(folder)).entryInfoList({"*.dcm"}, QDir::Files))
            files.push_back(f.absoluteFilePath().toStdString());
        if (!qvdicom::convertDicomFiles(files, rleFolder, gdcm::TransferSyntax::RLELossless)) {
            std::cerr << "GDCM could not write the RLE copy" << std::endl;
            return 1;
        }
        std::ofstream(rleDone) << "ok\n";
    }
    const bool haveConverter = !QStandardPaths::findExecutable("dcm2niix").isEmpty();
    const std::vector<Series> series = {{"uncompressed", folder}, {"rle", rleFolder}};
    // Warm the page cache.
    for (const Series &s : series)
        qvbench::runChild({"--child", "bare", s.folder});

    std::vector<std::string> modes = {"bare"};
    for (int t : kThreads)
        modes.push_back(importMode(t));
    modes.push_back("memory8");
    if (haveConverter)
        modes.push_back("dcm2niix");
    for (const Series &s : series)
        for (const std::string &mode : modes)
            benchmark::RegisterBenchmark((s.name + "/" + mode).c_str(), measure, mode, s.folder)
                ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    qvbench::runBenchmarks(args.rest);

    std::cout << "\nthreads: VTK SMP " << vtkSMPTools::GetEstimatedNumberOfThreads() << ", ITK default "
              << itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads() << std::endl;
    if (!haveConverter)
        std::cout << "dcm2niix is not installed (scripts/setup-deps installs it): its rows are skipped." << std::endl;
    const double voxelBytes = 2.0 * n * n * slices;
    bool missed = false, incomplete = false;
    for (const Series &s : series) {
        auto runs = [&](const std::string &mode) -> const std::vector<qvbench::ChildResult> & {
            return g_results[s.folder + "|" + mode];
        };
        auto seconds = [&](const std::string &mode) { return qvbench::median(qvbench::secondsOf(runs(mode))); };
        for (const std::string &mode : modes)
            incomplete = incomplete || runs(mode).size() != 3;
        if (incomplete)
            break;
        const double bare = seconds("bare");
        const double converter = haveConverter ? seconds("dcm2niix") : 0.0;
        std::printf("%s %d x %d x %d: bare series read %.3f s [runs: %s]", s.name.c_str(), n, n, slices, bare,
                    qvbench::listOf(qvbench::secondsOf(runs("bare"))).c_str());
        if (haveConverter)
            std::printf(", dcm2niix %.3f s [runs: %s]", converter,
                        qvbench::listOf(qvbench::secondsOf(runs("dcm2niix"))).c_str());
        std::printf("\n");
        for (int t : kThreads) {
            const std::string mode = importMode(t);
            const double ours = seconds(mode);
            const double growth = qvbench::median(qvbench::growthBytesOf(runs(mode))) / voxelBytes;
            const bool target = t == 8;
            // Sampled in runs of their own on 8 threads; the 2-thread rows have none.
            const double footprint = target ? qvbench::median(qvbench::footprintBytesOf(runs("memory8"))) / voxelBytes : 0,
                         held = target ? qvbench::median(qvbench::heldBytesOf(runs("memory8"))) / voxelBytes : 0;
            std::printf("  import on %d threads and cores %.3f s [runs: %s]: %.2fx bare%s", t, ours,
                        qvbench::listOf(qvbench::secondsOf(runs(mode))).c_str(), ours / bare,
                        target ? " (target <= 0.5)" : "");
            if (haveConverter)
                std::printf(", %.2fx dcm2niix%s", ours / converter, target ? " (target <= 1.5)" : "");
            std::printf("; program peak RSS growth %.2fx the 16-bit voxel bytes", growth);
            if (target)
                std::printf(", program + worker footprint %.2fx (target <= 2.2), held after %.2fx (target <= 1.1)",
                            footprint, held);
            std::printf("\n");
            if (target && (ours > 0.5 * bare || (haveConverter && ours > 1.5 * converter) || footprint > 2.2
                           || held > 1.1))
                missed = true;
        }
    }
    if (incomplete) {
        std::cout << "incomplete runs" << std::endl;
        return check && !small ? 1 : 0;
    }
    if (!small && missed) {
        std::cout << "A target was missed." << std::endl;
        return check ? 1 : 0;
    }
    return 0;
}
