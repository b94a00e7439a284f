// The main window's volume-file import command against the bare record read it is
// built on, in one process under a real application (run it under xvfb-run).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_import_command --workdir DIR [--check]
//
// Writes a 256 x 256 x 108 signed 16-bit .mha once into DIR. After one warm-up of each,
// times eleven pairs of (a) zelVolumeData::readFile and (b) zelMainWindow::importVolumeFile
// from the call to its success message, taking turns, with the peak resident size reset
// before each (/proc/self/clear_refs). With --check it exits 1 when the command takes
// more than 1.5x the bare read or its peak RSS growth exceeds 1.2x the bare read's: the
// post-import step must copy no voxels.
#include "benchcommon.h"

#include "app/startup.h"
#include "data/zelvolume.h"
#include "data/zelvolumedata.h"
#include "gui/zelmainwindow.h"
#include "platform/zelmemory.h"
#include "views/zelsliceviewsmanager.h"
#include "views/zelvolumewindow.h"

#include <QApplication>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <vtkRenderer.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <map>
#include <sys/stat.h>

namespace {

const int kNx = 256, kNy = 256, kNz = 108;
const int kRuns = 11;

void writeVolume(const std::string &path)
{
    std::ostringstream header;
    header << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
              "CompressedData = False\nOffset = 0 0 0\nElementSpacing = 0.5 0.5 1\nDimSize = "
           << kNx << " " << kNy << " " << kNz << "\nElementType = MET_SHORT\nElementDataFile = LOCAL\n";
    qvbench::writePhantomFile(path, header.str(), kNx, kNy, kNz);
}

struct Sample
{
    double seconds;
    long growthKb;
};

std::map<std::string, std::vector<Sample>> g_samples;
TVX::zelMainWindow *g_window = nullptr;
std::string g_path;

bool bareRead()
{
    TVX::zelVolumeData record(1, "bench", g_path);
    return record.readFile();
}

// Frees every imported volume so each run starts from the same list.
void dropVolumes()
{
    TVX::zelVolumeWindow *view = g_window->volumeView();
    g_window->sliceViewsManager()->clearVolume();
    for (TVX::zelVolume *v : view->volumeList) {
        TVX::removeVolumeFromRenderer(view->renderer(), v);
        delete v;
    }
    view->volumeList.clear();
}

bool importCommand()
{
    g_window->importVolumeFile(g_path);
    return g_window->statusBar()->currentMessage() == "Volume data has been imported successfully!";
}

// One timed run of a read, from a freshly trimmed heap with the peak size reset.
bool timedRun(const std::string &key, bool (*run)())
{
    QCoreApplication::processEvents();
    // Freed memory goes back to the system first, so neither side reuses it for free.
    TVX::giveBackFreedMemory();
    qvbench::resetPeakRss();
    const long before = qvbench::procStatusKb("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const long peak = qvbench::procStatusKb("VmHWM:");
    if (ok)
        g_samples[key].push_back({seconds, peak - before});
    return ok;
}

// The bare read and the command take turns, so a change in the machine's load
// weighs on both alike.
void measurePairs(benchmark::State &state)
{
    for (auto _ : state) {
        bool ok = timedRun("bare", &bareRead);
        if (ok) {
            dropVolumes();
            ok = timedRun("command", &importCommand);
        }
        if (!ok) {
            state.SkipWithError("the read failed");
            return;
        }
        state.SetIterationTime(g_samples["command"].back().seconds);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string workdir;
    bool check = false;
    std::vector<char *> rest = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--workdir" && i + 1 < argc)
            workdir = argv[++i];
        else if (a == "--check")
            check = true;
        else
            rest.push_back(argv[i]);
    }
    if (workdir.empty()) {
        std::cerr << "usage: bench_import_command --workdir DIR [--check] [benchmark options]" << std::endl;
        return 2;
    }
    mkdir(workdir.c_str(), 0755);
    g_path = workdir + "/phantom256x256x108.mha";
    writeVolume(g_path);

    // Settings in the work folder, never the user's.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(workdir + "/config"));
    qputenv("QT_QPA_PLATFORM", "xcb");
    prepareProcess(true);
    QApplication app(argc, argv);
    configureApplication(app);
    QSettings().setValue("ApplicationSettings/ConfirmOnExit", false);
    // No update check from a benchmark's main window.
    QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
    QSettings().remove("CheckForUpdate/Date");

    TVX::zelMainWindow window;
    g_window = &window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::cerr << "the window was never shown (no X server?)" << std::endl;
        return 2;
    }
    // Warm-up: file cache, GL mappers, the views' first renders.
    if (!bareRead() || !importCommand()) {
        std::cerr << "the warm-up import failed" << std::endl;
        return 2;
    }
    QTest::qWait(200);

    benchmark::RegisterBenchmark("bare_read_then_import_command", measurePairs)
        ->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
    qvbench::runBenchmarks(rest);

    const auto &bare = g_samples["bare"];
    const auto &command = g_samples["command"];
    if (bare.size() != size_t(kRuns) || command.size() != size_t(kRuns)) {
        std::cout << "incomplete runs" << std::endl;
        return 1;
    }
    std::vector<double> tb, tc, gb, gc;
    for (const Sample &s : bare) {
        tb.push_back(s.seconds);
        gb.push_back(double(s.growthKb));
    }
    for (const Sample &s : command) {
        tc.push_back(s.seconds);
        gc.push_back(double(s.growthKb));
    }
    const double timeRatio = qvbench::median(tc) / qvbench::median(tb);
    const double growthRatio = qvbench::median(gc) / std::max(1.0, qvbench::median(gb));
    std::printf("%dx%dx%d: bare read %.3f s, import command %.3f s, ratio %.2f (target <= 1.5); peak RSS growth "
                "%.1f MiB vs %.1f MiB, ratio %.2f (target <= 1.2)\n",
                kNx, kNy, kNz, qvbench::median(tb), qvbench::median(tc), timeRatio, qvbench::median(gc) / 1024.0,
                qvbench::median(gb) / 1024.0, growthRatio);
    dropVolumes();
    if (timeRatio > 1.5 || growthRatio > 1.2) {
        std::cout << "A target was missed." << std::endl;
        return check ? 1 : 0;
    }
    return 0;
}
