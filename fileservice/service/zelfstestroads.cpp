// Roads that misbehave as libraries do on damaged files, for the containment tests.
// Only the test build of the service (qv-file-service-test) compiles them in; the
// shipped service cannot be asked to misbehave.
#include "fileservice/service/zelfsworker.h"

#ifdef QV_FS_TEST_ROADS
// A library's assertion, as a release build of it still has one.
#undef NDEBUG
#include <cassert>

#include "data/zelfilecheck.h"
#include "data/zelimageseries.h"
#include "fileservice/zelfspayload.h"
#include "fileservice/zelfsprotocol.h"
#include "fileservice/zelwholewrite.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>
#endif

namespace TVX {

#ifdef QV_FS_TEST_ROADS
namespace {

[[noreturn]] void spin()
{
    volatile unsigned long counter = 0;
    while (true)
        counter = counter + 1;
}

double monotonicSeconds()
{
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The mesh of MeshIdsChange: an odd point count, so its ids lie off their alignment
// after the float points, and enough triangles that a check of them takes a while.
constexpr vtkIdType kChangingMeshPoints = 75;
constexpr vtkIdType kChangingMeshTriangles = 3000;

// As a taken-over reader that answers with a valid mesh and then, from a child that
// leaves its group where it may, keeps rewriting the ids in the reply's memfd
// between their own values and 2^40 past them (one byte each, byte 5) while the
// program takes the reply. The child gives up after a fifth of a second.
bool meshWhoseIdsChange(zelFsRecord &reply, std::vector<int> &replyFds)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    for (vtkIdType i = 0; i < kChangingMeshPoints; ++i)
        points->InsertNextPoint(double(i), double(i % 7), 0.5 * double(i % 3));
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType t = 0; t < kChangingMeshTriangles; ++t) {
        const vtkIdType ids[3] = {t % kChangingMeshPoints, (t + 1) % kChangingMeshPoints,
                                  (t + 2) % kChangingMeshPoints};
        polys->InsertNextCell(3, ids);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    std::string why;
    if (!zelFsPutMesh(mesh, reply, replyFds, why) || replyFds.size() != 1)
        return false;
    // The memfd: float points, then the polygons' offsets and connectivity.
    const std::size_t offsetsAt = std::size_t(kChangingMeshPoints) * 12;
    const std::size_t idsAt = offsetsAt + std::size_t(kChangingMeshTriangles + 1) * 8;
    const std::size_t bytes = idsAt + std::size_t(kChangingMeshTriangles) * 3 * 8;
    void *mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, replyFds.front(), 0);
    if (mapping == MAP_FAILED)
        return false;
    if (::fork() == 0) {
        ::setsid(); // refused in a confined worker: then the end of the group takes it along
        volatile char *at = static_cast<volatile char *>(mapping);
        const double until = monotonicSeconds() + 0.2;
        for (unsigned k = 1; monotonicSeconds() < until; ++k) {
            const char high = char(k & 1);
            for (std::size_t i = 1; i <= std::size_t(kChangingMeshTriangles); i += 61)
                at[offsetsAt + 8 * i + 5] = high;
            for (std::size_t i = 0; i < std::size_t(kChangingMeshTriangles) * 3; i += 29)
                at[idsAt + 8 * i + 5] = high;
            // Each state held from 20 us to 2.5 ms: a take may check in one and copy
            // in the next, or do both in one.
            const struct timespec hold = {0, 20000L << (k % 8)};
            ::nanosleep(&hold, nullptr);
        }
        ::_exit(0);
    }
    ::munmap(mapping, bytes);
    reply.addInt(zelFsField::Status, 1);
    return true;
}

const std::string kMisbehavePrefix = "qv-misbehave-";

// The misbehaviour a file name "qv-misbehave-<how>..." asks for, 0 for none.
std::uint16_t misbehaviourNamed(const std::string &name)
{
    static const struct
    {
        const char *name;
        std::uint16_t road;
    } table[] = {{"abort", zelFsTestRoad::Abort},         {"assert", zelFsTestRoad::Assert},
                 {"exit", zelFsTestRoad::Exit},           {"loop", zelFsTestRoad::Loop},
                 {"allocate", zelFsTestRoad::HugeAllocation}, {"child", zelFsTestRoad::ChildLoops},
                 {"overrun", zelFsTestRoad::Overrun},     {"dims", zelFsTestRoad::DimsPastData},
                 {"stop", zelFsTestRoad::Stop}};
    if (name.compare(0, kMisbehavePrefix.size(), kMisbehavePrefix) != 0)
        return 0;
    for (const auto &entry : table)
        if (name.compare(kMisbehavePrefix.size(), std::strlen(entry.name), entry.name) == 0)
            return entry.road;
    return 0;
}

std::string fileNameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Any road on a file named "qv-misbehave-<how>..." misbehaves that way first, so the
// tests can break the real commands' roads.
std::uint16_t misbehaviourOf(const zelFsRecord &request, const std::vector<int> &fds)
{
    std::string path;
    if (request.kind == zelFsRoad::ParseReleaseNotes && fds.size() == 1) {
        // A page to parse names its misbehaviour in its first bytes.
        char head[64] = {};
        const ssize_t n = ::pread(fds.front(), head, sizeof head - 1, 0);
        path = n > 0 ? std::string(head, std::size_t(n)) : std::string();
    } else if (!request.getString(zelFsField::Path, path)) {
        return 0;
    }
    const bool page = request.kind == zelFsRoad::ParseReleaseNotes;
    return misbehaviourNamed(page ? path : fileNameOf(path));
}

bool zelFsRunTestRoad(const zelFsRecord &request, std::vector<int> &fds, zelFsRecord &reply,
                      std::vector<int> &replyFds)
{
    const std::uint16_t misbehaviour = misbehaviourOf(request, fds);
    switch (misbehaviour ? misbehaviour : request.kind) {
    case zelFsTestRoad::Abort: std::abort();
    case zelFsTestRoad::Assert: assert(request.kind == 0 && "header->valid()"); std::abort();
    case zelFsTestRoad::Exit: std::exit(1);
    case zelFsTestRoad::Loop: spin();
    case zelFsTestRoad::Stop:
        // As a library that reads the terminal from the background: stopped, not ended.
        ::raise(SIGSTOP);
        spin();
    case zelFsTestRoad::HugeAllocation: {
        // As a reader that trusts a header's size: one block for all of it, touched page by page.
        volatile std::size_t size = std::size_t(64) << 30;
        volatile char *block = new char[size];
        for (std::size_t i = 0; i < size; i += 4096)
            block[i] = 1;
        reply.addInt(zelFsField::Status, 1);
        return true;
    }
    case zelFsTestRoad::ChildLoops:
        if (::fork() == 0)
            spin();
        spin();
    case zelFsTestRoad::Overrun: {
        char *small = static_cast<char *>(std::malloc(16));
        volatile char *p = small;
        for (std::size_t i = 0; i < (std::size_t(1) << 34); i += 4096)
            p[i] = 'A';
        return false;
    }
    case zelFsTestRoad::DimsPastData: {
        void *mapping = nullptr;
        std::string why;
        const int fd = zelFsCreateMemfd("qv-voxels", 16, &mapping, why);
        if (fd < 0)
            return false;
        ::munmap(mapping, 16);
        zelFsSealSize(fd, why);
        const std::int64_t dims[3] = {1000, 1000, 1000};
        const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
        reply.addInts(zelFsField::Dims, dims, 3);
        reply.addDoubles(zelFsField::Spacing, spacing, 3);
        reply.addDoubles(zelFsField::Origin, origin, 3);
        reply.addInt(zelFsField::ScalarType, VTK_UNSIGNED_SHORT);
        reply.addInt(zelFsField::Components, 1);
        reply.addInt(zelFsField::DataBytes, 2000000000);
        reply.addInt(zelFsField::Status, 1);
        replyFds.push_back(fd);
        return true;
    }
    case zelFsTestRoad::Succeed: reply.addInt(zelFsField::Status, 1); return true;
    case zelFsTestRoad::LeavesGrandchild: {
        // Its child ends, so the grandchild is reparented to the service: no child of
        // the worker, which then answers and stops itself as a worker without children.
        int pipe[2];
        if (::pipe(pipe) != 0)
            return false;
        const pid_t child = ::fork();
        if (child == 0) {
            const pid_t grandchild = ::fork();
            if (grandchild == 0)
                spin();
            ::_exit(::write(pipe[1], &grandchild, sizeof grandchild) == sizeof grandchild ? 0 : 1);
        }
        pid_t grandchild = -1;
        if (child < 0 || ::read(pipe[0], &grandchild, sizeof grandchild) != sizeof grandchild)
            return false;
        int status;
        ::waitpid(child, &status, 0);
        reply.addInt(zelFsField::Status, 1);
        reply.addString(zelFsField::InfoLine, std::to_string(grandchild));
        return true;
    }
    case zelFsTestRoad::Execute: {
        // As GDCM starts its outside JPEG decoder: by its full path, through system().
        std::string command;
        request.getString(zelFsField::TestRoadArgument, command);
        reply.addInt(zelFsField::Status, std::system(command.c_str()) == 0 ? 1 : 0);
        return true;
    }
    case zelFsTestRoad::NetworkSocket: {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        reply.addInt(zelFsField::Status, fd >= 0 ? 1 : 0);
        if (fd >= 0)
            ::close(fd);
        return true;
    }
    case zelFsTestRoad::MeshIdsChange: return meshWhoseIdsChange(reply, replyFds);
    default: return false;
    }
}

bool zelFsMisbehavesFirst(const zelFsRecord &request, const std::vector<int> &fds)
{
    return misbehaviourOf(request, fds) != 0;
}

namespace {

std::string &knobFile()
{
    static std::string path;
    return path;
}

std::string readKnobs()
{
    std::ifstream in(knobFile());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

void zelFsReadTestKnobsFrom(const char *path)
{
    knobFile() = path ? path : "";
}

void zelFsApplyTestKnobs()
{
    zelSetWholeWriteLink({});
    zelSetWholeWriteStepHook({});
    if (knobFile().empty())
        return;
    // One rule a step: "end-after" kills, "pause-after" says so in the file and sleeps.
    struct Rule
    {
        std::string knob, step;
        int count = 0, value = 1;
    };
    std::vector<Rule> rules;
    std::istringstream knobs(readKnobs());
    for (std::string line; std::getline(knobs, line);) {
        std::istringstream words(line);
        Rule rule;
        words >> rule.knob;
        if (rule.knob == "link-fails") {
            zelSetWholeWriteLink([](const char *, const char *) {
                errno = EPERM;
                return -1;
            });
        } else if ((rule.knob == "end-after" || rule.knob == "pause-after") && (words >> rule.step >> rule.count)) {
            words >> rule.value;
            rules.push_back(rule);
        }
    }
    zelSetWholeWriteStepHook([rules](const char *what, int n) {
        for (const Rule &rule : rules) {
            if (rule.step != what || rule.count != n)
                continue;
            if (rule.knob == "pause-after") {
                std::ofstream(knobFile(), std::ios::app) << "paused\n";
                ::usleep(useconds_t(rule.value) * 1000);
                continue;
            }
            if (rule.value < 1)
                continue;
            // This end is counted before it comes, so the next process knows.
            std::string text = readKnobs();
            const std::string was = "end-after " + rule.step + " " + std::to_string(rule.count);
            const std::size_t at = text.find(was);
            const std::size_t end = text.find('\n', at);
            if (at != std::string::npos)
                text.replace(at, end == std::string::npos ? std::string::npos : end - at,
                             was + " " + std::to_string(rule.value - 1));
            std::ofstream(knobFile(), std::ios::trunc) << text;
            ::raise(SIGKILL);
        }
    });
}

void zelFsEndOnMisbehavingSlice(const std::string &path)
{
    const std::vector<std::string> files = zelIsDirectory(path) ? zelSeriesFolderFiles(path) : std::vector<std::string>{path};
    for (const std::string &file : files) {
        switch (misbehaviourNamed(fileNameOf(file))) {
        case zelFsTestRoad::Abort: std::abort();
        case zelFsTestRoad::Exit: std::exit(1);
        default: break; // the slower ways to end are the whole request's
        }
    }
}
#else
bool zelFsRunTestRoad(const zelFsRecord &, std::vector<int> &, zelFsRecord &, std::vector<int> &) { return false; }
bool zelFsMisbehavesFirst(const zelFsRecord &, const std::vector<int> &) { return false; }
void zelFsReadTestKnobsFrom(const char *) {}
void zelFsApplyTestKnobs() {}
void zelFsEndOnMisbehavingSlice(const std::string &) {}
#endif

} // namespace TVX
