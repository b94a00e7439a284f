// Roads that misbehave as libraries do on damaged files, for the containment tests.
// Only the test build of the service (qv-file-service-test) compiles them in; the
// shipped service cannot be asked to misbehave.
#include "fileservice/service/zelfsworker.h"

#ifdef QV_FS_TEST_ROADS
// A library's assertion, as a release build of it still has one.
#undef NDEBUG
#include <cassert>

#include "fileservice/zelfspayload.h"
#include "fileservice/zelfsprotocol.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <sys/socket.h>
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

} // namespace

// Any road on a file named "qv-misbehave-<how>..." misbehaves that way first, so the
// tests can break the real commands' roads.
std::uint16_t misbehaviourOf(const zelFsRecord &request, const std::vector<int> &fds)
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
    const std::string name = page || path.rfind('/') == std::string::npos ? path : path.substr(path.rfind('/') + 1);
    const std::string prefix = "qv-misbehave-";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    for (const auto &entry : table)
        if (name.compare(prefix.size(), std::strlen(entry.name), entry.name) == 0)
            return entry.road;
    return 0;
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
#else
bool zelFsRunTestRoad(const zelFsRecord &, std::vector<int> &, zelFsRecord &, std::vector<int> &) { return false; }
bool zelFsMisbehavesFirst(const zelFsRecord &, const std::vector<int> &) { return false; }
#endif

} // namespace TVX
