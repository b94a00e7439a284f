// The file service contains what a library does in a worker: through the real
// service (its test build, which has roads that misbehave on request), each kind of
// misbehaviour is a failed call with its reason, no worker is left behind and this
// process goes on; a killed service is started again by the next request.
#include "folderfiles.h"
#include "testsupport.h"

#include "fileservice/zelfileservice.h"
#include "fileservice/zelfspayload.h"
#include "fileservice/zelfsprotocol.h"
#include "fileservice/zelfsroads.h"
#include "platform/zelmemory.h"
#include "update/brelreleasenotes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace TVX;

namespace {

struct ProcessInfo
{
    std::string comm;
    char state = '?';
    pid_t parent = 0;
};

ProcessInfo processInfo(pid_t pid)
{
    ProcessInfo info;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size())
        return info;
    info.comm = text.substr(open + 1, close - open - 1);
    info.state = text[close + 2];
    info.parent = pid_t(std::atol(text.c_str() + close + 4));
    return info;
}

// The service's idle worker: its direct child, named so while it starts and once it
// is ready (or still the service's name just after the fork). At most one waits
// for the next request.
bool idleWorker(pid_t pid, const ProcessInfo &info, pid_t service)
{
    return pid != service && info.parent == service
        && (info.comm == "qv-fs-spare" || info.comm == "qv-fs-starting" || info.comm == "qv-file-service");
}

std::vector<pid_t> living(pid_t service, bool idle)
{
    std::vector<pid_t> found;
    DIR *proc = ::opendir("/proc");
    while (const dirent *entry = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0 || pid == service)
            continue;
        const ProcessInfo info = processInfo(pid);
        if (info.state == 'Z' || info.state == 'X' || info.state == '?')
            continue;
        if (idle) {
            if (idleWorker(pid, info, service))
                found.push_back(pid);
            continue;
        }
        if (idleWorker(pid, info, service))
            continue;
        for (pid_t up = info.parent; up > 1; up = processInfo(up).parent)
            if (up == service) {
                found.push_back(pid);
                break;
            }
    }
    if (proc)
        ::closedir(proc);
    return found;
}

// Living descendants of the service besides its idle worker: workers and whatever
// they started (the service is their subreaper, so orphans stay below it). A worker
// that answered is killed as the reply goes out and may take a moment to go.
int leftoverWorkers(pid_t service)
{
    EXPECT_LE(living(service, true).size(), 1u) << "one idle worker at most";
    std::size_t left = living(service, false).size();
    for (int i = 0; i < 100 && left > 0; ++i) {
        ::usleep(10000);
        left = living(service, false).size();
    }
    return int(left);
}

// The idle worker once it is ready (it is forked after each reply).
pid_t idleWorkerOf(pid_t service)
{
    for (int i = 0; i < 200; ++i) {
        const std::vector<pid_t> idle = living(service, true);
        if (idle.size() == 1 && processInfo(idle[0]).comm == "qv-fs-spare")
            return idle[0];
        ::usleep(10000);
    }
    return -1;
}

int openDescriptors()
{
    int count = 0;
    DIR *fds = ::opendir("/proc/self/fd");
    while (fds && ::readdir(fds))
        ++count;
    if (fds)
        ::closedir(fds);
    return count;
}

class Containment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zelFileService::instance().setExecutable(QV_FS_TEST_SERVICE);
        zelFileService::instance().setWallClockLimitMs(0);
    }
    void TearDown() override
    {
        zelFileService::instance().setWallClockLimitMs(0);
        setPhysicalMemoryBytesOverride(0);
    }

    bool call(std::uint16_t road, std::string &reason)
    {
        zelFsRecord reply;
        std::vector<int> fds;
        const bool ran = zelFileService::instance().call(zelFsRecord(road), {}, 0, reply, fds, reason);
        zelFsCloseAll(fds);
        return ran;
    }
};

struct MisbehaviourCase
{
    const char *name;
    std::uint16_t road;
    const char *reason; // ECMAScript, searched
};

TEST_F(Containment, EveryMisbehaviourIsAFailedCallWithItsReasonAndLeavesNoProcess)
{
    // A small budget, so the 64 GiB allocation meets the worker's limit at once.
    setPhysicalMemoryBytesOverride(qint64(512) << 20);
    const MisbehaviourCase cases[] = {
        {"abort", zelFsTestRoad::Abort, "^The reader stopped: Aborted$"},
        {"assertion", zelFsTestRoad::Assert, "^The reader stopped: Aborted$"},
        {"exit(1)", zelFsTestRoad::Exit, "^The reader exited with status 1$"},
        {"endless loop", zelFsTestRoad::Loop, "^The reader took longer than 1(\\.0)? s$"},
        {"64 GiB allocation", zelFsTestRoad::HugeAllocation,
         "^The reader ran out of its memory budget of [0-9]+ MB$|^The reader stopped: "},
        {"a child that loops", zelFsTestRoad::ChildLoops, "^The reader took longer than 1(\\.0)? s$"},
        {"a stop before its answer", zelFsTestRoad::Stop, "^The reader stopped: Stopped \\(signal\\)$"},
        {"a write past its buffer", zelFsTestRoad::Overrun,
         "^The reader stopped: Segmentation fault$|^The reader exited with status 1$"},
    };
    std::string started;
    ASSERT_TRUE(call(zelFsTestRoad::Succeed, started)) << started;
    const int descriptorsBefore = openDescriptors();
    for (const MisbehaviourCase &c : cases) {
        SCOPED_TRACE(c.name);
        const bool slow = c.road == zelFsTestRoad::Loop || c.road == zelFsTestRoad::ChildLoops;
        zelFileService::instance().setWallClockLimitMs(slow ? 1000 : 0);
        std::string reason;
        EXPECT_FALSE(call(c.road, reason));
        EXPECT_TRUE(std::regex_search(reason, std::regex(c.reason))) << reason;
        EXPECT_EQ(leftoverWorkers(zelFileService::instance().pid()), 0);
        EXPECT_GT(zelFileService::instance().pid(), 0) << "the service itself goes on";
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
    std::string reason;
    EXPECT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
}

TEST_F(Containment, AReplyWhoseDimensionsExceedItsDataIsRefused)
{
    zelFsOutcome outcome;
    const std::string path = qvtest::makeTempDir("dims").toStdString() + "/qv-misbehave-dims.mha";
    vtkSmartPointer<vtkImageData> image = zelFsReadVolumeFile(path, outcome);
    EXPECT_FALSE(image);
    EXPECT_NE(outcome.reason.find("The reader's reply was refused"), std::string::npos) << outcome.reason;
    EXPECT_EQ(zelFsLiveMappings(), 0u);
}

// Each request has a worker of its own, forked before it came: the one that served
// a request is gone, and a fresh one waits for the next.
TEST_F(Containment, EachRequestMeetsAFreshIdleWorkerThatEndsWithIt)
{
    std::string reason;
    ASSERT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    const pid_t service = zelFileService::instance().pid();
    const pid_t first = idleWorkerOf(service);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    const pid_t second = idleWorkerOf(service);
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    // It answered before it ended: killed stopped, it goes just after the reply.
    for (int i = 0; i < 100 && ::kill(first, 0) == 0; ++i)
        ::usleep(10000);
    EXPECT_NE(::kill(first, 0), 0) << "the worker of the last request has ended";
    // An idle worker that has gone is replaced by the next request itself.
    ::kill(second, SIGKILL);
    ::usleep(50000);
    EXPECT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    EXPECT_EQ(leftoverWorkers(service), 0);
    EXPECT_EQ(zelFileService::instance().pid(), service);

    // The idle worker's folder goes with it when the program stops the service.
    const QString tmp = qvtest::makeTempDir("idle-tmp");
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.toUtf8());
    zelFileService::instance().stop();
    ASSERT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    const pid_t idle = idleWorkerOf(zelFileService::instance().pid());
    EXPECT_GT(idle, 0);
    // The served worker's folder is removed once the service has reaped it, which may
    // come just after the reply; the idle worker's stays.
    const auto folders = [&tmp] { return QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
    for (int i = 0; i < 100 && folders() > 1; ++i)
        ::usleep(10000);
    EXPECT_EQ(folders(), 1);
    zelFileService::instance().stop();
    qputenv("TMPDIR", saved);
    for (int i = 0; i < 100 && ::kill(idle, 0) == 0; ++i)
        ::usleep(10000);
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The program's own work for a request runs while the worker works, once; a
// throw in it leaves no reply behind to answer the next request.
TEST_F(Containment, WorkMeanwhileRunsOnceWhileTheWorkerWorks)
{
    std::string reason;
    ASSERT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    const pid_t service = zelFileService::instance().pid();
    zelFsRecord reply;
    std::vector<int> fds;
    int runs = 0;
    std::vector<std::string> working;
    const auto during = [&] {
        ++runs;
        ::usleep(100000); // the worker has its request by now, and loops
        for (pid_t pid : living(service, false))
            working.push_back(processInfo(pid).comm);
    };
    zelFileService::instance().setWallClockLimitMs(1000);
    EXPECT_FALSE(zelFileService::instance().call(zelFsRecord(zelFsTestRoad::Loop), {}, 0, reply, fds, reason, during));
    zelFileService::instance().setWallClockLimitMs(0);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(working, std::vector<std::string>{"qv-fs-worker"});
    EXPECT_TRUE(std::regex_search(reason, std::regex("took longer than"))) << reason;

    // A throw: the call rethrows, and the next request gets its own answer.
    const auto throws = [] { throw std::runtime_error("meanwhile failed"); };
    EXPECT_THROW(zelFileService::instance().call(zelFsRecord(zelFsTestRoad::Succeed), {}, 0, reply, fds, reason, throws),
                 std::runtime_error);
    zelFsCloseAll(fds);
    EXPECT_FALSE(call(zelFsTestRoad::Exit, reason));
    EXPECT_EQ(reason, "The reader exited with status 1");
    EXPECT_EQ(leftoverWorkers(zelFileService::instance().pid()), 0);

    // No service to send to: the work is still done once, before the call fails.
    zelFileService::instance().setExecutable("/nonexistent/qv-file-service");
    runs = 0;
    EXPECT_FALSE(zelFileService::instance().call(zelFsRecord(zelFsTestRoad::Succeed), {}, 0, reply, fds,
                                                 reason, [&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_NE(reason.find("could not be reached"), std::string::npos) << reason;
    zelFileService::instance().setExecutable(QV_FS_TEST_SERVICE);
    EXPECT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
}

// A worker answers with a valid mesh, and a process it started keeps rewriting the
// mesh's offsets and ids in the reply's memfd: each reply is refused or taken as it
// was sent, never with ids past its points.
TEST_F(Containment, AMeshReplyWhoseIdsChangeAfterItWasSentIsRefusedOrWhole)
{
    constexpr vtkIdType kPoints = 75, kTriangles = 3000; // as the road sends it
    int whole = 0, refused = 0;
    for (int call = 0; call < 150; ++call) {
        SCOPED_TRACE(call);
        zelFsRecord reply;
        std::vector<int> fds;
        std::string reason;
        ASSERT_TRUE(zelFileService::instance().call(zelFsRecord(zelFsTestRoad::MeshIdsChange), {}, 0, reply, fds,
                                                    reason))
            << reason;
        std::string why;
        vtkSmartPointer<vtkPolyData> mesh = zelFsTakeMesh(reply, fds, why);
        if (!mesh) {
            ++refused;
            EXPECT_TRUE(std::regex_search(why, std::regex("names point|run backwards|do not match their connectivity")))
                << why;
            continue;
        }
        ++whole;
        ASSERT_EQ(mesh->GetNumberOfPoints(), kPoints);
        vtkCellArray *polys = mesh->GetPolys();
        ASSERT_EQ(polys->GetNumberOfCells(), kTriangles);
        // The offsets before the ids they index.
        vtkDataArray *offsets = polys->GetOffsetsArray();
        for (vtkIdType t = 0; t <= kTriangles; ++t)
            ASSERT_EQ(vtkIdType(offsets->GetTuple1(t)), 3 * t);
        vtkDataArray *ids = polys->GetConnectivityArray();
        for (vtkIdType i = 0; i < 3 * kTriangles; ++i)
            ASSERT_EQ(vtkIdType(ids->GetTuple1(i)), (i / 3 + i % 3) % kPoints) << "id " << i;
    }
    RecordProperty("whole", whole);
    RecordProperty("refused", refused);
    EXPECT_EQ(zelFsLiveMappings(), 0u);
    // Whatever rewrote the memfds is gone soon after (it gives up on its own).
    for (int i = 0; i < 100 && !living(zelFileService::instance().pid(), false).empty(); ++i)
        ::usleep(10000);
    EXPECT_EQ(leftoverWorkers(zelFileService::instance().pid()), 0);
}

TEST_F(Containment, AKilledServiceIsStartedAgainByTheNextRequest)
{
    std::string reason;
    ASSERT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    const pid_t first = zelFileService::instance().pid();
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    ::usleep(50000);
    EXPECT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    EXPECT_NE(zelFileService::instance().pid(), first);
}

TEST_F(Containment, TheShippedServiceHasNoMisbehavingRoads)
{
    zelFileService::instance().setExecutable(QV_FS_SERVICE);
    std::string reason;
    EXPECT_FALSE(call(zelFsTestRoad::Abort, reason));
    EXPECT_EQ(reason, "The file service has no road " + std::to_string(zelFsTestRoad::Abort));
    zelFsOutcome outcome;
    const std::string path = qvtest::makeTempDir("shipped").toStdString() + "/qv-misbehave-abort.mha";
    EXPECT_FALSE(zelFsReadVolumeFile(path, outcome));
    EXPECT_EQ(outcome.reason, "") << "a missing file is the road's own failure, not a dead worker";
}

// A worker starts no program (GDCM runs its outside JPEG decoder by its full path
// through system()) and opens no internet socket.
TEST_F(Containment, AWorkerStartsNoProgramAndOpensNoNetworkSocket)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "sanitizer builds run their workers without the system-call filter";
#endif
    const QString folder = qvtest::makeTempDir("no-exec");
    const std::string ran = (folder + "/ran").toStdString();
    for (const std::string &command : {"/usr/bin/pvrg-jpeg -d -u -s in; touch " + ran, "/bin/touch " + ran}) {
        SCOPED_TRACE(command);
        zelFsRecord request(zelFsTestRoad::Execute), reply;
        request.addString(zelFsField::TestRoadArgument, command);
        std::vector<int> fds;
        std::string reason;
        ASSERT_TRUE(zelFileService::instance().call(request, {}, 0, reply, fds, reason)) << reason;
        std::int64_t status = -1;
        EXPECT_TRUE(reply.getInt(zelFsField::Status, status));
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(QFile::exists(QString::fromStdString(ran)));
    }
    zelFsRecord reply;
    std::vector<int> fds;
    std::string reason;
    ASSERT_TRUE(zelFileService::instance().call(zelFsRecord(zelFsTestRoad::NetworkSocket), {}, 0, reply, fds, reason));
    std::int64_t status = -1;
    EXPECT_TRUE(reply.getInt(zelFsField::Status, status));
    EXPECT_EQ(status, 0);
}

// The release notes are parsed in a worker: a page comes back as its model, and a
// parse that spins is killed at its deadline, leaving nothing behind.
TEST_F(Containment, ReleaseNotesAreParsedInAWorkerKilledAtItsDeadline)
{
    std::string model;
    zelFsOutcome outcome;
    ASSERT_TRUE(zelFsParseBytes(zelFsRoad::ParseReleaseNotes, "<h1>New</h1><p>Faster <b>imports</b>.</p>", 700,
                                1 << 20, model, outcome))
        << outcome.reason;
    BRELLIK_NAMESPACE::ReleaseNotesModel parsed;
    EXPECT_TRUE(BRELLIK_NAMESPACE::brelReadReleaseNotesModel(QByteArray(model.data(), int(model.size())), parsed));
    EXPECT_EQ(parsed.blocks.size(), 2);

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(zelFsParseBytes(zelFsRoad::ParseReleaseNotes, "qv-misbehave-loop<p>x</p>", 700, 1 << 20, model,
                                 outcome));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(outcome.reason, "The parser took longer than 0.7 s");
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(leftoverWorkers(zelFileService::instance().pid()), 0);
}

// A volume and a mesh go through a worker and come back whole; the voxels arrive
// in a mapping that the image's array gives back when it goes.
TEST_F(Containment, ReadsComeBackWholeInMappedMemory)
{
    const QString folder = qvtest::makeTempDir("reads");
    QFile mha(folder + "/ct.mha");
    ASSERT_TRUE(mha.open(QIODevice::WriteOnly));
    mha.write("ObjectType = Image\nNDims = 3\nDimSize = 4 3 2\nElementType = MET_SHORT\n"
              "ElementSpacing = 0.5 0.75 2\nOffset = -10 5 1\nElementByteOrderMSB = False\nElementDataFile = LOCAL\n");
    for (short v = 0; v < 24; ++v) {
        const short value = short(-1000 + 100 * v);
        mha.write(reinterpret_cast<const char *>(&value), 2);
    }
    mha.close();
    {
        zelFsOutcome outcome;
        vtkSmartPointer<vtkImageData> image = zelFsReadVolumeFile((folder + "/ct.mha").toStdString(), outcome);
        ASSERT_TRUE(image) << outcome.reason;
        int dims[3];
        image->GetDimensions(dims);
        EXPECT_EQ(dims[0], 4);
        EXPECT_EQ(dims[1], 3);
        EXPECT_EQ(dims[2], 2);
        EXPECT_DOUBLE_EQ(image->GetSpacing()[1], 0.75);
        EXPECT_DOUBLE_EQ(image->GetOrigin()[0], -10);
        EXPECT_EQ(image->GetScalarType(), VTK_SHORT);
        const short *voxels = static_cast<const short *>(image->GetScalarPointer());
        for (int v = 0; v < 24; ++v)
            EXPECT_EQ(voxels[v], -1000 + 100 * v);
        EXPECT_EQ(zelFsLiveMappings(), 1u);
    }
    EXPECT_EQ(zelFsLiveMappings(), 0u);

    QFile stl(folder + "/tri.stl");
    ASSERT_TRUE(stl.open(QIODevice::WriteOnly));
    stl.write("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
              "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n");
    stl.close();
    zelFsOutcome outcome;
    vtkSmartPointer<vtkPolyData> mesh = zelFsReadMesh((folder + "/tri.stl").toStdString(), outcome);
    ASSERT_TRUE(mesh) << outcome.reason;
    EXPECT_EQ(mesh->GetNumberOfPoints(), 4);
    EXPECT_EQ(mesh->GetNumberOfPolys(), 2);
    EXPECT_TRUE(mesh->GetPointData()->GetNormals());
}

} // namespace

namespace {

using qvtest::folderEntries;

std::string bytesOf(const std::string &path)
{
    return qvtest::fileBytes(path);
}

void put(const std::string &path, const std::string &bytes)
{
    EXPECT_TRUE(qvtest::putFile(path, bytes)) << path;
}

vtkSmartPointer<vtkImageData> smallVolume(int slices)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(6, 5, slices);
    image->AllocateScalars(VTK_UNSIGNED_SHORT, 1);
    auto *voxels = static_cast<unsigned short *>(image->GetScalarPointer());
    for (int i = 0; i < 6 * 5 * slices; ++i)
        voxels[i] = (unsigned short)(i * 37);
    return image;
}

const std::string kOld = "an old export, to be kept\n";
const std::string kOther = "another file of the user's\n";

// A multi-file export through the real service into a folder that holds another
// file and an old version of each of its files.
struct CommitExport
{
    const char *what;
    const char *target;
    std::vector<std::string> names; // the files it makes
    std::function<bool(const std::string &target, zelFsOutcome &)> run;
    // The steps of its commit the service ends after (each costs two service
    // starts): every one for the pair; within its set-asides and renames for the
    // series, where wholewrite_test kills every step of the same code.
    std::vector<std::string> commitSteps;
};

const std::vector<CommitExport> &commitExports()
{
    static const std::vector<CommitExport> exports = {
        {"an .mhd pair", "ct.mhd", {"ct.mhd", "ct.raw"},
         [](const std::string &target, zelFsOutcome &outcome) {
             return zelFsWriteVolumeFile(target, smallVolume(3), outcome);
         },
         {"journal 1", "setaside 1", "setaside 2", "rename 1", "rename 2", "committed 1"}},
        {"an image series of three slices", "s.png", {"s00001.png", "s00002.png", "s00003.png"},
         [](const std::string &target, zelFsOutcome &outcome) {
             return zelFsExportImageSeries(target, smallVolume(3), outcome);
         },
         {"setaside 2", "rename 2"}},
    };
    return exports;
}

// The test service's knobs (zelFsApplyTestKnobs), read before each write.
class Knobs
{
public:
    Knobs() : m_path(qvtest::makeTempDir("knobs").toStdString() + "/knobs")
    {
        set("");
        ::setenv("QV_FS_TEST_KNOBS", m_path.c_str(), 1);
        zelFileService::instance().stop(); // the next service reads the variable
    }
    ~Knobs()
    {
        ::unsetenv("QV_FS_TEST_KNOBS");
        zelFileService::instance().stop();
    }
    void set(const std::string &knobs) { put(m_path, knobs); }
    std::string get() const { return bytesOf(m_path); }

private:
    std::string m_path;
};

class Commit : public Containment
{
protected:
    void putOldSet(const std::string &dir, const CommitExport &e)
    {
        put(dir + "/other.bin", kOther);
        for (const std::string &name : e.names)
            put(dir + "/" + name, kOld);
        before = folderEntries(dir);
    }
    void expectOldSet(const std::string &dir, const CommitExport &e)
    {
        EXPECT_EQ(folderEntries(dir), before);
        EXPECT_EQ(bytesOf(dir + "/other.bin"), kOther);
        for (const std::string &name : e.names)
            EXPECT_EQ(bytesOf(dir + "/" + name), kOld) << name;
    }
    void expectNewSet(const std::string &dir, const CommitExport &e)
    {
        EXPECT_EQ(folderEntries(dir), before);
        EXPECT_EQ(bytesOf(dir + "/other.bin"), kOther);
        for (const std::string &name : e.names)
            EXPECT_NE(bytesOf(dir + "/" + name), kOld) << name;
    }
    // The next export into the folder recovers it first; this one's worker aborts.
    void recoverByTheNextExport(const std::string &dir)
    {
        zelFsOutcome outcome;
        EXPECT_FALSE(zelFsWriteVolumeFile(dir + "/qv-misbehave-abort.mha", smallVolume(1), outcome));
        EXPECT_EQ(outcome.reason, "The writer stopped: Aborted");
    }

    std::vector<std::string> before;
};

// A kill at any step leaves the old files: the worker's (it never touches the
// target folder), and the service's during its commit, after which the program's
// retry and the next export recover the folder; again where the old files cannot
// be linked and are moved aside. Then an export that is let finish is all new.
TEST_F(Commit, AKillAtAnyStepOfTheWorkerOrTheCommitLeavesTheOldFiles)
{
    Knobs knobs;
    for (const CommitExport &e : commitExports()) {
        SCOPED_TRACE(e.what);
        const std::string dir = qvtest::makeTempDir("commit").toStdString();
        putOldSet(dir, e);
        const std::vector<std::string> workerSteps = {"written 1", "checked 1", "synced 1",
                                                      "synced " + std::to_string(e.names.size())};
        for (const std::string &step : workerSteps) {
            SCOPED_TRACE("worker, " + step);
            knobs.set("end-after " + step + "\n");
            zelFsOutcome outcome;
            EXPECT_FALSE(e.run(dir + "/" + e.target, outcome));
            EXPECT_EQ(outcome.reason, "The writer stopped: Killed");
            expectOldSet(dir, e);
        }
        for (const bool linkFails : {false, true}) {
            const std::string link = linkFails ? "link-fails\n" : "";
            for (const std::string &step : e.commitSteps) {
                SCOPED_TRACE("service, " + step + (linkFails ? ", no hard links" : ""));
                // The retry's service ends at the same step: both commits are cut.
                knobs.set(link + "end-after " + step + " 2\n");
                zelFsOutcome outcome;
                EXPECT_FALSE(e.run(dir + "/" + e.target, outcome));
                EXPECT_EQ(outcome.reason, "The file service stopped");
                EXPECT_EQ(knobs.get(), link + "end-after " + step + " 0\n");
                recoverByTheNextExport(dir);
                expectOldSet(dir, e);
            }
        }
        zelFsOutcome outcome;
        ASSERT_TRUE(e.run(dir + "/" + e.target, outcome)) << outcome.reason;
        expectNewSet(dir, e);
    }
}

// A service that ends in its commit is followed by the program's retry, whose new
// service recovers the folder before it writes: the export succeeds, all new.
TEST_F(Commit, TheRetryAfterAServiceEndedInItsCommitRecoversAndWritesWhole)
{
    Knobs knobs;
    for (const CommitExport &e : commitExports()) {
        SCOPED_TRACE(e.what);
        const std::string dir = qvtest::makeTempDir("retry").toStdString();
        putOldSet(dir, e);
        // Every old file moved aside, the first new one renamed.
        knobs.set("link-fails\nend-after rename 1\n");
        zelFsOutcome outcome;
        EXPECT_TRUE(e.run(dir + "/" + e.target, outcome)) << outcome.reason;
        EXPECT_EQ(knobs.get(), "link-fails\nend-after rename 1 0\n") << "the first service did not end in its commit";
        expectNewSet(dir, e);
    }
}

// A failed write says why in its Information line: the worker's reason, and the
// service's own when the folder cannot take the staging folder.
TEST_F(Commit, AFailedWriteGivesItsReasonAsAnInformationLine)
{
    const std::string dir = qvtest::makeTempDir("reason").toStdString();
    zelFsOutcome outcome;
    EXPECT_FALSE(zelFsWriteVolumeFile(dir + "/missing/ct.mha", smallVolume(2), outcome));
    EXPECT_EQ(outcome.reason, "");
    EXPECT_EQ(outcome.lines, std::vector<std::string>{"Couldn't write ct.mha: the folder does not exist"});

    zelFileService::instance().setFileSizeLimit(100);
    EXPECT_FALSE(zelFsWriteVolumeFile(dir + "/ct.mha", smallVolume(2), outcome));
    zelFileService::instance().setFileSizeLimit(0);
    EXPECT_EQ(outcome.reason, "");
    EXPECT_EQ(outcome.lines,
              std::vector<std::string>{"Couldn't write ct.mha: the file is larger than the file-size limit"});
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{}) << "a staging folder left";
}

// The program's end (the service's parent-death signal, SIGTERM) lets a running
// commit finish; the retry's worker is then killed after it wrote, so the files
// are whole and new only if the first service completed its commit. Outside a
// commit the signal ends the service at once.
TEST_F(Commit, TheProgramsEndLetsARunningCommitFinish)
{
    Knobs knobs;
    const CommitExport &e = commitExports().front();
    const std::string dir = qvtest::makeTempDir("term").toStdString();
    putOldSet(dir, e);
    std::string reason;
    ASSERT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    const pid_t service = zelFileService::instance().pid();
    knobs.set("pause-after rename 1 400\n");
    zelFsOutcome outcome;
    bool written = true;
    std::thread exporter([&] { written = e.run(dir + "/" + e.target, outcome); });
    for (int i = 0; i < 1000 && knobs.get().find("paused") == std::string::npos; ++i)
        ::usleep(5000);
    knobs.set("end-after written 1\n");
    EXPECT_EQ(::kill(service, SIGTERM), 0);
    exporter.join();
    EXPECT_FALSE(written);
    EXPECT_EQ(outcome.reason, "The writer stopped: Killed") << "the retry did not run";
    expectNewSet(dir, e);

    knobs.set("");
    ASSERT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    const pid_t idle = zelFileService::instance().pid();
    EXPECT_EQ(::kill(idle, SIGTERM), 0);
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    EXPECT_EQ(::waitpid(idle, &status, 0), idle);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
}

// The service's parent-death signal fires when the thread that spawned it ends: a
// call from another thread that finds no service has the GUI thread start it, and
// fails in time, without a deadlock, when the GUI thread does not come to it.
TEST_F(Containment, AServiceNeededOffTheGuiThreadIsStartedByTheGuiThread)
{
    int argc = 1;
    char name[] = "containment";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    zelFileService::instance().stop();
    bool ran = false;
    std::string reason;
    std::atomic<bool> done{false};
    std::thread caller([&] {
        ran = call(zelFsTestRoad::Succeed, reason);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    caller.join();
    EXPECT_TRUE(ran) << reason;
    const pid_t service = zelFileService::instance().pid();
    ::usleep(200000);
    EXPECT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    EXPECT_EQ(zelFileService::instance().pid(), service) << "the service ended with the calling thread";

    zelFileService::instance().stop();
    zelFileService::instance().setWallClockLimitMs(300);
    std::thread waitedFor([&] { ran = call(zelFsTestRoad::Succeed, reason); });
    waitedFor.join(); // no events meanwhile
    EXPECT_FALSE(ran);
    EXPECT_NE(reason.find("could not be reached"), std::string::npos) << reason;
    zelFileService::instance().setWallClockLimitMs(0);
    QCoreApplication::processEvents(); // the late requests start the service
    EXPECT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
}

// The folders a killed service left: its workers' folders go when the next service
// starts, those of a service that runs stay.
TEST_F(Containment, AStartingServiceRemovesTheWorkerFoldersOfEndedServices)
{
    const QString tmp = qvtest::makeTempDir("stale-workers");
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.toUtf8());
    const pid_t dead = qvtest::endedProcessId();
    const std::string stale = tmp.toStdString() + "/qv-worker-" + std::to_string(dead) + "-aB3dE5";
    const std::string live = tmp.toStdString() + "/qv-worker-" + std::to_string(::getpid()) + "-aB3dE5";
    ASSERT_EQ(::mkdir(stale.c_str(), 0700), 0);
    put(stale + "/warm-up.mha", "left by a killed worker");
    ASSERT_EQ(::mkdir(live.c_str(), 0700), 0);
    zelFileService::instance().stop();
    std::string reason;
    EXPECT_TRUE(call(zelFsTestRoad::Succeed, reason)) << reason;
    zelFileService::instance().stop();
    qputenv("TMPDIR", saved);
    EXPECT_NE(::access(stale.c_str(), F_OK), 0);
    EXPECT_EQ(::access(live.c_str(), F_OK), 0);
}

// Nothing of the worker's group is left when its reply comes, on the path where the
// worker answers and stops itself too: a grandchild reparented to the service goes
// before the reply does.
TEST_F(Containment, TheReplyComesOnlyOnceTheWorkersWholeGroupHasGone)
{
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        zelFsRecord reply;
        std::vector<int> fds;
        std::string reason;
        ASSERT_TRUE(zelFileService::instance().call(zelFsRecord(zelFsTestRoad::LeavesGrandchild), {}, 0, reply, fds,
                                                    reason))
            << reason;
        const std::vector<std::string> lines = reply.strings(zelFsField::InfoLine);
        ASSERT_EQ(lines.size(), 1u);
        const pid_t grandchild = pid_t(std::atol(lines[0].c_str()));
        ASSERT_GT(grandchild, 0);
        EXPECT_NE(::kill(grandchild, 0), 0) << "the grandchild (or its zombie) is still there";
        EXPECT_EQ(leftoverWorkers(zelFileService::instance().pid()), 0);
    }
}

} // namespace
