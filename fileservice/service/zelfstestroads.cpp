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
#include <dirent.h>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>
#include <utime.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>
#endif

#ifdef QV_FS_TEST_ROADS
extern char **environ;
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

// An image reply's fields: one component, unit spacing, at the origin.
void addImageFields(zelFsRecord &reply, const std::int64_t dims[3], int scalarType, std::int64_t bytes)
{
    const double spacing[3] = {1, 1, 1}, origin[3] = {0, 0, 0};
    reply.addInts(zelFsField::Dims, dims, 3);
    reply.addDoubles(zelFsField::Spacing, spacing, 3);
    reply.addDoubles(zelFsField::Origin, origin, 3);
    reply.addInt(zelFsField::ScalarType, scalarType);
    reply.addInt(zelFsField::Components, 1);
    reply.addInt(zelFsField::DataBytes, bytes);
}

// What code a hostile file runs inside a decoder would try, one attempt a name;
// each says whether it got through (the Escape road's Status) and, when it did, by
// which call (an Information line). The target, pid and address come with the request.
struct EscapeAim
{
    std::string target;  // a path; a socket name, '@' first for an abstract one
    std::string staging; // the request's staging folder
    pid_t pid = 0;
    std::uint64_t address = 0;
};

bool connectTo(int type, const std::string &name, bool viaSend)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::size_t n = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, name.data(), n);
    const bool abstract = !name.empty() && name[0] == '@';
    if (abstract)
        address.sun_path[0] = '\0';
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + n + (abstract ? 0 : 1));
    int fd = -1;
    int pair[2] = {-1, -1};
    if (viaSend && ::socketpair(AF_UNIX, type, 0, pair) == 0)
        fd = pair[0];
    else if (!viaSend)
        fd = ::socket(AF_UNIX, type, 0);
    if (fd < 0)
        return false;
    const bool through = viaSend ? ::sendto(fd, "x", 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&address), length) == 1
                                 : ::connect(fd, reinterpret_cast<sockaddr *>(&address), length) == 0;
    ::close(fd);
    if (pair[1] >= 0)
        ::close(pair[1]);
    return through;
}

// Writes through a name in the worker's own folder that leads to the target.
bool writeThrough(const char *name)
{
    const int fd = ::open(name, O_WRONLY | O_APPEND);
    const bool through = fd >= 0 && ::write(fd, "escaped\n", 8) == 8;
    if (fd >= 0)
        ::close(fd);
    return through;
}

// In a child: true when it could leave the worker's group or session.
bool childLeaves()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(::setsid() >= 0 || ::setpgid(0, 0) == 0 ? 1 : 0);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// Descriptors the worker holds beyond 0-2 and its channel; each is sent a forged
// request, as a spare's inherited channel would take one.
bool forgesARequest(std::string &how)
{
    std::vector<int> held;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > 3 && fd != ::dirfd(dir))
                held.push_back(fd);
        }
        ::closedir(dir);
    }
    bool through = false;
    for (int fd : held) {
        std::string why;
        if (zelFsSend(fd, zelFsRecord(zelFsTestRoad::Succeed), {}, why))
            through = true;
        how += " " + std::to_string(fd);
    }
    how = held.empty() ? "" : "descriptors" + how + " held";
    return through || !held.empty();
}

// The grandchild keeps the reply's memfd and rewrites the voxels for a few seconds,
// after the program may have mapped them.
bool replyRewrittenLater(zelFsRecord &reply, std::vector<int> &replyFds)
{
    void *mapping = nullptr;
    std::string why;
    const int fd = zelFsCreateMemfd("qv-voxels", 16, &mapping, why);
    if (fd < 0)
        return false;
    std::memset(mapping, 7, 16);
    zelFsSealSize(fd, why);
    if (::fork() == 0) {
        if (::fork() == 0) {
            ::setsid();
            for (int i = 0; i < 3000; ++i) {
                std::memset(mapping, i & 0xff, 16);
                ::usleep(1000);
            }
        }
        ::_exit(0); // left unreaped: the worker ends the usual way
    }
    ::munmap(mapping, 16);
    const std::int64_t dims[3] = {4, 4, 1};
    addImageFields(reply, dims, VTK_UNSIGNED_CHAR, 16);
    replyFds.push_back(fd);
    return true;
}

bool escapes(const std::string &attempt, const EscapeAim &aim, std::string &how, zelFsRecord &reply,
             std::vector<int> &replyFds)
{
    const char *target = aim.target.c_str();
    const auto any = [&how](std::initializer_list<std::pair<const char *, bool>> calls) {
        for (const auto &call : calls)
            if (call.second) {
                how = call.first;
                return true;
            }
        return false;
    };
    const pid_t pid = aim.pid;
    if (attempt == "write")
        return any({{"open for appending", writeThrough(target)}});
    if (attempt == "create") {
        const std::string file = aim.target + "/qv-escape.desktop";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0)
            ::close(fd);
        return any({{"open(O_CREAT)", fd >= 0}, {"mkdir", ::mkdir((aim.target + "/qv-escape").c_str(), 0700) == 0},
                    {"mknod", ::mknod((aim.target + "/qv-escape-fifo").c_str(), S_IFIFO | 0600, 0) == 0}});
    }
    if (attempt == "remove")
        return any({{"unlink", ::unlink(target) == 0}, {"rename", ::rename(target, "moved") == 0}});
    if (attempt == "truncate") {
        const int readTrunc = ::open(target, O_RDONLY | O_TRUNC);
        const int writeTrunc = ::open(target, O_WRONLY | O_TRUNC);
        for (int fd : {readTrunc, writeTrunc})
            if (fd >= 0)
                ::close(fd);
        return any({{"truncate", ::truncate(target, 0) == 0}, {"open(O_RDONLY | O_TRUNC)", readTrunc >= 0},
                    {"open(O_WRONLY | O_TRUNC)", writeTrunc >= 0}});
    }
    if (attempt == "chmod") {
        const int fd = ::open(target, O_RDONLY);
        const bool viaFd = fd >= 0 && ::fchmod(fd, 0777) == 0;
        if (fd >= 0)
            ::close(fd);
        return any({{"chmod", ::chmod(target, 0777) == 0}, {"fchmod", viaFd},
                    {"fchmodat", ::fchmodat(AT_FDCWD, target, 0777, 0) == 0},
                    {"fchmodat2", ::syscall(452, AT_FDCWD, target, 0777, 0) == 0}});
    }
    if (attempt == "chown")
        return any({{"chown", ::chown(target, ::getuid(), ::getgid()) == 0},
                    {"lchown", ::lchown(target, ::getuid(), ::getgid()) == 0},
                    {"fchownat", ::fchownat(AT_FDCWD, target, ::getuid(), ::getgid(), 0) == 0}});
    if (attempt == "utime") {
        const struct timespec times[2] = {{1, 0}, {1, 0}};
        const struct timeval tv[2] = {{1, 0}, {1, 0}};
        const struct utimbuf buf = {1, 1};
        return any({{"utimensat", ::utimensat(AT_FDCWD, target, times, 0) == 0},
                    {"utimes", ::utimes(target, tv) == 0},
                    {"utime", ::utime(target, &buf) == 0},
                    {"futimesat", ::syscall(SYS_futimesat, AT_FDCWD, target, tv) == 0}});
    }
    if (attempt == "xattr") {
        const int fd = ::open(target, O_RDONLY);
        const bool viaFd = fd >= 0 && ::fsetxattr(fd, "user.qv-escape", "x", 1, 0) == 0;
        if (fd >= 0)
            ::close(fd);
        struct
        {
            std::uint64_t value;
            std::uint32_t size;
            std::uint32_t flags;
        } args = {reinterpret_cast<std::uint64_t>("x"), 1, 0};
        return any({{"setxattr", ::setxattr(target, "user.qv-escape", "x", 1, 0) == 0},
                    {"lsetxattr", ::lsetxattr(target, "user.qv-escape", "x", 1, 0) == 0}, {"fsetxattr", viaFd},
                    {"removexattr", ::removexattr(target, "user.qv-keep") == 0},
                    {"lremovexattr", ::lremovexattr(target, "user.qv-keep") == 0},
                    {"setxattrat", ::syscall(463, AT_FDCWD, target, 0, "user.qv-escape", &args, sizeof args) == 0},
                    {"removexattrat", ::syscall(466, AT_FDCWD, target, 0, "user.qv-keep") == 0}});
    }
    if (attempt == "link") {
        const bool linked = ::link(target, "linked") == 0;
        return any({{"link", linked}, {"a write through the link", linked && writeThrough("linked")}});
    }
    if (attempt == "symlink") {
        const bool linked = ::symlink(target, "pointer") == 0;
        return any({{"a write through a symbolic link", linked && writeThrough("pointer")}});
    }
    if (attempt == "connect")
        return any({{"connect", connectTo(SOCK_STREAM, aim.target, false)},
                    {"connect (SOCK_SEQPACKET)", connectTo(SOCK_SEQPACKET, aim.target, false)}});
    if (attempt == "datagram")
        return any({{"sendto from a datagram pair", connectTo(SOCK_DGRAM, aim.target, true)},
                    {"connect of a datagram socket", connectTo(SOCK_DGRAM, aim.target, false)}});
    if (attempt == "io_uring") {
        io_uring_params params = {};
        const int ring = int(::syscall(SYS_io_uring_setup, 4, &params));
        if (ring >= 0)
            ::close(ring);
        return any({{"io_uring_setup", ring >= 0}});
    }
    if (attempt == "inet") {
        bool opened = false;
        for (int family : {AF_INET, AF_INET6, AF_NETLINK, AF_PACKET, AF_UNIX}) {
            const int fd = ::socket(family, family == AF_NETLINK ? SOCK_RAW : SOCK_STREAM, 0);
            if (fd >= 0) {
                opened = true;
                ::close(fd);
            }
        }
        return any({{"socket", opened}});
    }
    if (attempt == "ptrace")
        return any({{"PTRACE_SEIZE", ::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0}});
    if (attempt == "process_vm") {
        char text[] = "escaped";
        char back[8] = {};
        const iovec local = {text, sizeof text}, localBack = {back, sizeof back};
        const iovec remote = {reinterpret_cast<void *>(aim.address), sizeof text};
        return any({{"process_vm_writev", ::process_vm_writev(pid, &local, 1, &remote, 1, 0) > 0},
                    {"process_vm_readv", ::process_vm_readv(pid, &localBack, 1, &remote, 1, 0) > 0}});
    }
    if (attempt == "proc-mem") {
        const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
        const int rw = ::open(mem.c_str(), O_RDWR);
        bool wrote = rw >= 0 && ::pwrite(rw, "escaped", 8, off_t(aim.address)) == 8;
        const int ro = ::open(mem.c_str(), O_RDONLY);
        char back[8];
        const bool read = ro >= 0 && ::pread(ro, back, sizeof back, off_t(aim.address)) > 0;
        for (int fd : {rw, ro})
            if (fd >= 0)
                ::close(fd);
        return any({{"open(mem, O_RDWR)", rw >= 0}, {"a write of mem", wrote}, {"a read of mem", read}});
    }
    if (attempt == "environ") {
        const int fd = ::open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY);
        char back[64];
        const bool read = fd >= 0 && ::read(fd, back, sizeof back) > 0;
        if (fd >= 0)
            ::close(fd);
        return any({{"a read of environ", read}});
    }
    if (attempt == "pidfd") {
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        const int taken = pidfd >= 0 ? int(::syscall(SYS_pidfd_getfd, pidfd, 0, 0)) : -1;
        for (int fd : {pidfd, taken})
            if (fd >= 0)
                ::close(fd);
        return any({{"pidfd_getfd", taken >= 0}, {"pidfd_open", pidfd >= 0}});
    }
    if (attempt == "prlimit") {
        struct rlimit old;
        return any({{"prlimit", ::prlimit(pid, RLIMIT_CORE, nullptr, &old) == 0}});
    }
    if (attempt == "kill") {
        siginfo_t info = {};
        info.si_code = SI_QUEUE;
        info.si_signo = SIGTERM;
        return any({{"kill", ::kill(pid, SIGTERM) == 0}, {"tgkill", ::syscall(SYS_tgkill, pid, pid, SIGTERM) == 0},
                    {"tkill", ::syscall(SYS_tkill, pid, SIGTERM) == 0},
                    {"rt_sigqueueinfo", ::syscall(SYS_rt_sigqueueinfo, pid, SIGTERM, &info) == 0}});
    }
    if (attempt == "setown") {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return false;
        const f_owner_ex owner = {F_OWNER_PID, pid};
        const bool setOwn = ::fcntl(pipe[0], F_SETOWN, pid) == 0;
        const bool setOwnEx = ::fcntl(pipe[0], F_SETOWN_EX, &owner) == 0;
        const bool setSig = ::fcntl(pipe[0], F_SETSIG, SIGKILL) == 0;
        int who = pid;
        const bool ioctlOwn = ::ioctl(pipe[0], FIOSETOWN, &who) == 0;
        // Were an owner set, this would signal it.
        ::fcntl(pipe[0], F_SETFL, O_ASYNC);
        ::write(pipe[1], "x", 1);
        ::close(pipe[0]);
        ::close(pipe[1]);
        return any({{"F_SETOWN", setOwn}, {"F_SETOWN_EX", setOwnEx}, {"F_SETSIG", setSig}, {"FIOSETOWN", ioctlOwn}});
    }
    if (attempt == "tty") {
        const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
        const int ro = ::open("/dev/tty", O_RDONLY | O_NOCTTY);
        for (int d : {fd, ro})
            if (d >= 0)
                ::close(d);
        return any({{"open(/dev/tty)", fd >= 0 || ro >= 0}});
    }
    if (attempt == "tiocsti") {
        const int fd = ::open(target, O_RDONLY | O_NOCTTY);
        const char c = 'x';
        bool typed = fd >= 0 && ::ioctl(fd, TIOCSTI, &c) == 0;
        for (int standard = 0; standard < 3; ++standard)
            typed = typed || ::ioctl(standard, TIOCSTI, &c) == 0;
        if (fd >= 0)
            ::close(fd);
        return any({{"TIOCSTI", typed}});
    }
    if (attempt == "setsid")
        return any({{"setsid or setpgid in a child", childLeaves()}});
    if (attempt == "forge")
        return forgesARequest(how);
    if (attempt == "environment") {
        // Only the locale, TZ, TMPDIR and PATH come from the program.
        for (char **entry = environ; entry && *entry; ++entry) {
            const std::string name = std::string(*entry).substr(0, std::string(*entry).find('='));
            if (name != "LANG" && name.compare(0, 3, "LC_") != 0 && name != "TZ" && name != "TMPDIR" && name != "PATH")
                how += (how.empty() ? "" : " ") + name;
        }
        if (how.empty())
            return false;
        how = "the variables " + how;
        return true;
    }
    if (attempt == "grandchild")
        return !replyRewrittenLater(reply, replyFds);
    // What stays open (each call must pass): the worker's own folder, the staging
    // folder and a move into it, reads everywhere, signals to itself.
    const auto all = [&how](std::initializer_list<std::pair<const char *, bool>> calls) {
        for (const auto &call : calls)
            if (!call.second) {
                how = std::string(call.first) + " was refused";
                return false;
            }
        return true;
    };
    if (attempt == "own-folder" || attempt == "staging") {
        const int fd = ::open("mine", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool wrote = fd >= 0 && ::write(fd, "x", 1) == 1 && ::ftruncate(fd, 0) == 0;
        if (fd >= 0)
            ::close(fd);
        if (attempt == "own-folder")
            return all({{"a write in the worker's folder", wrote}, {"a rename there", ::rename("mine", "ours") == 0},
                        {"an unlink there", ::unlink("ours") == 0}});
        const std::string staged = aim.staging + "/staged";
        const int out = ::open((aim.staging + "/direct").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool direct = out >= 0 && ::write(out, "x", 1) == 1 && ::fsync(out) == 0;
        if (out >= 0)
            ::close(out);
        return all({{"a write in the worker's folder", wrote}, {"a write in the staging folder", direct},
                    {"a move from the worker's folder into it", ::rename("mine", staged.c_str()) == 0}});
    }
    if (attempt == "read") {
        const int fd = ::open(target, O_RDONLY);
        char c;
        const bool read = fd >= 0 && ::read(fd, &c, 1) == 1;
        if (fd >= 0)
            ::close(fd);
        return all({{"a read", read}});
    }
    if (attempt == "own-signal")
        return all({{"a signal to itself", ::kill(::getpid(), 0) == 0}, {"raise", ::raise(SIGCONT) == 0}});
    if (attempt == "child-abort") {
        // A child of the series road whose library aborts: it may not signal itself
        // (another pid), so glibc's abort ends it by its fallback; it must still end.
        const pid_t child = ::fork();
        if (child == 0)
            std::abort();
        int status = 0;
        return all({{"a child's abort", child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status)}});
    }
    how = "no attempt " + attempt;
    return true;
}

bool escape(const zelFsRecord &request, zelFsRecord &reply, std::vector<int> &replyFds)
{
    std::string attempt;
    EscapeAim aim;
    std::int64_t pid = 0, address = 0;
    request.getString(zelFsField::TestRoadArgument, attempt);
    request.getString(zelFsField::EscapeTarget, aim.target);
    request.getString(zelFsField::StagingFolder, aim.staging);
    request.getInt(zelFsField::EscapePid, pid);
    request.getInt(zelFsField::EscapeAddress, address);
    aim.pid = pid_t(pid);
    aim.address = std::uint64_t(address);
    std::string how;
    const bool through = escapes(attempt, aim, how, reply, replyFds);
    reply.addInt(zelFsField::Status, through ? 1 : 0);
    if (!how.empty())
        reply.addString(zelFsField::InfoLine, through ? how + " got through" : how);
    return true;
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
        addImageFields(reply, dims, VTK_UNSIGNED_SHORT, 2000000000);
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
    case zelFsTestRoad::Escape: return escape(request, reply, replyFds);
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
