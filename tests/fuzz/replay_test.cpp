// Every committed corpus file of every fuzz target through the target's entry
// point, in the normal build: each returns, within 10 s, leaving a volume and a
// mesh loaded beforehand as they were and no scratch file behind. The targets
// whose readers the file service runs in a worker replay each file in a child
// of their own: a library that aborts or exits there ends only that child, as it
// ends only the worker in the program. tests/fileservice/servicereplay_test.cpp
// sends the same files through the real service.
#include "fuzzsupport.h"
#include "fuzztargets.h"
#include "markupsfuzz.h"

#include "data/zelsurface.h"
#include "data/zelvolumedata.h"
#include "testsupport.h"
#include "ushortimage.h"

#include <vtkImageData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

// Test names and traces show the target's name.
void PrintTo(const FuzzTarget &target, std::ostream *out)
{
    *out << target.name;
}

namespace {

// The exit code of a child whose target found its own invariant broken.
constexpr int kBrokenExit = 97;

std::uint64_t voxelSum(const TVX::zelVolumeData &v)
{
    return std::accumulate(v.ushortVoxels, v.ushortVoxels + v.voxelCount, std::uint64_t(0));
}

// Targets whose readers run in the file service's worker.
bool readsInWorker(const FuzzTarget &target)
{
    for (const char *name : {"fuzz_dicom_file", "fuzz_volume_file", "fuzz_mesh_file", "fuzz_raw_parameters"})
        if (std::strcmp(target.name, name) == 0)
            return true;
    return false;
}

// Runs the entry on the bytes in a forked child; "" when the child ended by
// itself within `limit` seconds (by an abort or exit as well), else why not.
// `returned`: the entry returned and the child exited normally.
std::string replayInChild(const FuzzTarget &target, const QByteArray &bytes, double limit, bool &returned)
{
    returned = false;
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("fork failed: ") + std::strerror(errno);
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        // As in the worker, a huge allocation fails at once instead of paging.
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t space = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(2) << 30);
        const struct rlimit limit = {space, space};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        qvfuzz::setBrokenExitCode(kBrokenExit);
        target.entry(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        ::_exit(0); // no exit handlers: the scratch folder is the parent's
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return std::string("waitpid failed: ") + std::strerror(errno);
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return "still running after " + std::to_string(int(limit)) + " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kBrokenExit)
        return "the target's own invariant broke";
    returned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {};
}

class Replay : public ::testing::TestWithParam<FuzzTarget>
{
};

TEST_P(Replay, EveryCorpusFileReturnsAndLeavesTheLoadedDataAlone)
{
    const FuzzTarget target = GetParam();
    const QString dir = qEnvironmentVariable("QV_SOURCE_DIR") + "/tests/fuzz/corpus/" + target.name;
    const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no corpus in " << dir.toStdString();

    qvfuzz::initLibraries();
    const std::string scratch = qvfuzz::scratchDir(); // a child writes into the parent's folder
    TVX::zelVolumeData volume(7, "loaded", "loaded.mha");
    volume.setImageData(qvtest::ushortImage(5, 4, 3, [](int x, int y, int z) { return 100 * x + 10 * y + z; }));
    ASSERT_EQ(volume.voxelCount, 60);
    const std::uint64_t sum = voxelSum(volume);
    const QString stl = qvtest::writeFile(qvtest::makeTempDir("replay") + "/t.stl", qvtest::kTetrahedronStl);
    TVX::zelSurface surface(3, "loaded", stl.toStdString());
    ASSERT_TRUE(surface.readFile());
    const vtkIdType points = surface.mesh->GetNumberOfPoints();
    const bool forked = readsInWorker(target);

    for (const QString &name : files) {
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        if (forked) {
            // A corpus file kept for a library's endless loop is the worker's wall
            // clock to end now: its child is ended sooner, and that is no failure.
            const bool knownLoop = name.startsWith("timeout-");
            bool returned = false;
            const std::string problem = replayInChild(target, bytes, knownLoop ? 2.0 : 10.0, returned);
            if (!(knownLoop && problem == "still running after 2 s")) {
                EXPECT_EQ(problem, "") << name.toStdString();
            }
            if (!returned)
                qvfuzz::clearScratch(); // what a child that died left
        } else {
            const auto t0 = std::chrono::steady_clock::now();
            target.entry(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            EXPECT_LT(seconds, 10.0) << name.toStdString();
        }
        EXPECT_TRUE(std::filesystem::is_empty(scratch)) << name.toStdString();
        ASSERT_EQ(volume.voxelCount, 60) << name.toStdString();
        EXPECT_EQ(voxelSum(volume), sum) << name.toStdString();
        EXPECT_EQ(surface.mesh->GetNumberOfPoints(), points) << name.toStdString();
    }
}

// The child replay itself: an abort or exit ends only the child, a child that
// keeps running is killed at the limit and reported, a broken invariant too.
int replayAborts(const std::uint8_t *, std::size_t)
{
    std::abort();
}
int replayExits(const std::uint8_t *, std::size_t)
{
    std::exit(3);
}
int replayLoops(const std::uint8_t *, std::size_t)
{
    while (true)
        ::pause();
}
int replayBreaks(const std::uint8_t *, std::size_t)
{
    qvfuzz::broken("test");
}

TEST(ReplayChild, AbortAndExitPassALoopAndABrokenInvariantFail)
{
    struct Row
    {
        FuzzTarget target;
        const char *problem;
        bool returned;
    };
    const Row rows[] = {
        {{"aborts", replayAborts}, "", false},
        {{"exits", replayExits}, "", false},
        {{"loops", replayLoops}, "still running after 1 s", false},
        {{"breaks", replayBreaks}, "the target's own invariant broke", false},
    };
    for (const Row &row : rows) {
        bool returned = true;
        EXPECT_EQ(replayInChild(row.target, QByteArray("x"), 1.0, returned), row.problem) << row.target.name;
        EXPECT_EQ(returned, row.returned) << row.target.name;
    }
    const pid_t self = ::getpid();
    bool returned = false;
    EXPECT_EQ(replayInChild({"returns", [](const std::uint8_t *, std::size_t) { return 0; }}, QByteArray(), 1.0,
                            returned),
              "");
    EXPECT_TRUE(returned);
    EXPECT_EQ(::getpid(), self);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child left unreaped";
}

// Too big for a committed seed and for the fuzzer's input limit: a 1 MiB label
// and a 1 MiB number, through the markups target.
TEST(ReplayMarkups, OneMegabyteAttributesRoundTrip)
{
    const std::string text = "<Rulers><ruler label=\"" + std::string(1 << 20, 'x') + "\" pos1x=\"" +
                             std::string(1 << 20, '7') + "\" /></Rulers>";
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(markupsFuzzOne(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Replay, ::testing::ValuesIn(kFuzzTargets),
                         [](const ::testing::TestParamInfo<FuzzTarget> &info) { return std::string(info.param.name); });

} // namespace
