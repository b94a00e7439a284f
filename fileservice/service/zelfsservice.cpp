// qv-file-service: waits on the socket the program gave it and forks one worker a
// request, ahead of it: the next request's worker is forked, and reads a voxel of
// each common format, while the program takes the last reply. The worker runs the
// road under the request's limits in a folder of its own and sends its reply here;
// the service enforces the wall clock by killing the worker's process group, and
// passes the reply on only once that whole group has gone, so the program maps
// data nobody else can change. The folder goes after the reply. An export is
// written into a staging folder the service made in the target folder; the
// service, not the worker, commits it there once the worker's group has gone.
// Single-threaded on purpose: fork is safe only here.
#include "data/zelitkfactories.h"
#include "data/zellibrarywarnings.h"
#include "fileservice/service/zelfssandbox.h"
#include "fileservice/service/zelfsworker.h"
#include "fileservice/zelfspayload.h"
#include "fileservice/zelfsprotocol.h"
#include "fileservice/zelfsrecord.h"
#include "fileservice/zelwholewrite.h"
#include "fileservice/zelwrittenfiles.h"
#include "data/zelfilecheck.h"
#include "platform/zelmemory.h"

#include <itkMultiThreaderBase.h>
#include <vtkObject.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <malloc.h>
#include <new>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_FS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_FS_SANITIZED 1
#endif
#endif

namespace TVX {
namespace {

using Clock = std::chrono::steady_clock;

// Room the idle worker needs beside the request's voxels: the libraries' mappings,
// a stack and a malloc arena for each thread of the parallel passes.
std::int64_t addressSpaceMargin()
{
    const std::int64_t cores = std::max<long>(1, ::sysconf(_SC_NPROCESSORS_ONLN));
    return (std::int64_t(1) << 30) + cores * 3 * (std::int64_t(16) << 20);
}

std::int64_t addressSpaceLimit(std::int64_t physical)
{
    // Reads hold the file's voxels and the copy handed back; writes the mapped
    // voxels and the writer's buffers.
    return 2 * std::max<std::int64_t>(physical, std::int64_t(256) << 20) + addressSpaceMargin();
}

bool writes(std::uint16_t kind) { return kind >= zelFsRoad::WriteVolumeFile && kind < zelFsRoad::ParseReleaseNotes; }

const char *role(std::uint16_t kind)
{
    if (kind == zelFsRoad::ParseReleaseNotes)
        return "The parser";
    if (writes(kind))
        return "The writer";
    return "The reader";
}

std::string seconds(std::int64_t ms)
{
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", double(ms) / 1000.0);
    return text;
}

void setLimit(int resource, rlim_t value)
{
    struct rlimit limit = {value, value};
    ::setrlimit(resource, &limit);
}

sigset_t childSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    return set;
}

[[noreturn]] void outOfBudget() { ::_exit(kFsExitOutOfMemory); }

struct WorkerLimits
{
    std::int64_t physical = 0;
    std::int64_t wallMs = 60000;
    std::int64_t fileSize = 0;
};

WorkerLimits limitsOf(const zelFsRecord &request)
{
    WorkerLimits limits;
    request.getInt(zelFsField::PhysicalMemory, limits.physical);
    if (limits.physical <= 0)
        limits.physical = physicalMemoryBytes();
    if (!request.getInt(zelFsField::WallClockMs, limits.wallMs) || limits.wallMs <= 0)
        limits.wallMs = 60000;
    limits.wallMs = std::min<std::int64_t>(limits.wallMs, 24LL * 3600 * 1000);
    if (!request.getInt(zelFsField::FileSizeLimit, limits.fileSize) || limits.fileSize <= 0)
        limits.fileSize = std::max<std::int64_t>(2 * limits.physical, std::int64_t(1) << 30);
    return limits;
}

// A worker forked before its request: the folder, environment, signals and filter
// every worker gets are in place when the request comes, so a request pays for
// none of the fork's cost.
struct Worker
{
    pid_t pid = -1;
    int channel = -1; // the service's end; the request goes down, the reply comes up
    std::string folder;
};

// What a warm worker sends once it is ready for its request.
constexpr char kReady = 'R';

int programSocket = -1;

// A worker's names, so an idle one is told from one at work (and one left over):
// starting, then (warm) ready for a request, then at work.
constexpr const char *kStartingName = "qv-fs-starting";
constexpr const char *kSpareName = "qv-fs-spare";
constexpr const char *kWorkerName = "qv-fs-worker";

// In the forked worker: a folder and environment of its own, then the request, its
// limits and its road.
[[noreturn]] void workerMain(int channel, const std::string &folder, bool warm)
{
    ::prctl(PR_SET_NAME, kStartingName);
    ::setpgid(0, 0);
    const sigset_t child = childSignal();
    ::sigprocmask(SIG_UNBLOCK, &child, nullptr); // the service's own wait, not the libraries'
    const pid_t service = ::getppid();
    if (programSocket >= 0)
        ::close(programSocket); // only the service answers the program
    if (::chdir(folder.c_str()) != 0)
        ::_exit(70);
    ::setenv("TMPDIR", folder.c_str(), 1);
    // Not empty: an empty PATH makes system() search the working folder.
    ::setenv("PATH", "/nonexistent", 1);
    std::signal(SIGXFSZ, SIG_IGN); // a file past the limit fails with EFBIG, as a full disk does
    std::signal(SIGPIPE, SIG_IGN);
    setLimit(RLIMIT_CORE, 0);
    setLimit(RLIMIT_NOFILE, 1024);
#ifndef QV_FS_SANITIZED
    zelFsRestrictSystemCalls();
#endif
    ::mallopt(M_ARENA_MAX, 2);
    // The heap is not given back while the worker lives: the readers allocate and
    // free the same megabyte for each header they parse, and every page given back
    // would be a fresh page fault the next time. Voxels are in memfds, not here.
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // Nor are buffers below 32 MB mappings of their own: a series reader's buffer for
    // each slice would be mapped, faulted in, cleared and unmapped again, and every
    // unmap stops the reader's other threads to flush their address caches.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // ITK's default pool starts a thread per core at the first filter made, and
    // every one of them must be scheduled to stop before the worker counts as done (ms on
    // a busy machine, for a one-voxel read); a filter's threads now end with it.
    itk::MultiThreaderBase::SetGlobalDefaultThreader(itk::MultiThreaderBase::ThreaderEnum::Platform);
    if (warm) {
        zelFsWarmUp();
        ::prctl(PR_SET_NAME, kSpareName);
        if (::send(channel, &kReady, 1, MSG_NOSIGNAL) != 1)
            ::_exit(0);
    }

    zelFsRecord request;
    std::vector<int> fds;
    std::string why;
    // Idle, the worker outlives no service: the channel closes with it, and the
    // worker takes its folder along.
    if (zelFsReceive(channel, request, fds, -1, why) != zelFsReceived::Record) {
        ::rmdir(folder.c_str());
        ::_exit(0);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != service)
        ::_exit(0);
    ::prctl(PR_SET_NAME, kWorkerName);
    const WorkerLimits limits = limitsOf(request);
    setLimit(RLIMIT_FSIZE, rlim_t(limits.fileSize));
    const std::int64_t cores = std::max<long>(1, ::sysconf(_SC_NPROCESSORS_ONLN));
    setLimit(RLIMIT_CPU, rlim_t(limits.wallMs / 1000 * cores + 10));
#ifndef QV_FS_SANITIZED
    // Sanitizers reserve terabytes of shadow memory and start their symbolizer.
    setLimit(RLIMIT_AS, rlim_t(addressSpaceLimit(limits.physical)));
#endif
    if (!writes(request.kind))
        zelFsUseMemfdVoxels();
    else
        zelFsApplyTestKnobs();
    std::set_new_handler(outOfBudget);
    setPhysicalMemoryBytesOverride(limits.physical);

    zelFsRecord reply(zelFsReply::Done);
    std::vector<int> replyFds;
    const bool ran = zelFsMisbehavesFirst(request, fds) ? zelFsRunTestRoad(request, fds, reply, replyFds)
                                                   : zelFsRunRoad(request, fds, reply, replyFds)
            || zelFsRunTestRoad(request, fds, reply, replyFds);
    if (!ran) {
        reply = zelFsRecord(zelFsReply::Failed);
        reply.addString(zelFsField::Reason, "The file service has no road " + std::to_string(request.kind));
        zelFsCloseAll(replyFds);
    }
    if (!zelFsSend(channel, reply, replyFds, why))
        ::_exit(71);
    // The reply is whole. The worker stops, all its threads halted, so nothing of it
    // runs again while the service kills its group and waits for it to go.
    // A worker with children of its own ends the usual way, waited for.
    int status;
    if (::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD)
        ::raise(SIGSTOP);
    // No destructors of the service's libraries: they belong to the service.
    ::_exit(0);
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    ::remove(path);
    return 0;
}

void removeFolder(const std::string &folder) { ::nftw(folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

// Reaps every child that has ended (orphans of workers come to us as the subreaper).
void reapEnded()
{
    int status;
    while (::waitpid(-1, &status, WNOHANG) > 0) {
    }
}

// Kills what is left of the worker's group and waits up to `waitMs` for every
// member to go (a grandchild reparented to the service is not the worker's child:
// the group, not the worker, is waited for). False when some member is still there.
bool endGroup(pid_t group, int waitMs)
{
    ::kill(-group, SIGKILL);
    const sigset_t child = childSignal();
    const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        reapEnded();
        if (::kill(-group, 0) != 0 && errno == ESRCH)
            return true;
        if (Clock::now() >= until)
            return false;
        // Each end in the group is a SIGCHLD here, its own or its parent's once
        // that has gone; the timeout covers a member whose parent reaps it.
        const struct timespec wait = {0, 2000000L};
        ::sigtimedwait(&child, nullptr, &wait);
    }
}

zelFsRecord failure(const std::string &reason)
{
    zelFsRecord reply(zelFsReply::Failed);
    reply.addString(zelFsField::Reason, reason);
    return reply;
}

// Worker folders carry the service's pid, so a later service can tell the ones a
// killed service left behind.
constexpr char kWorkerFolderPrefix[] = "qv-worker-";

std::string workerFolderParent()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Removes the worker folders of services that no longer run.
void removeStaleWorkerFolders()
{
    const std::string parent = workerFolderParent();
    for (const std::string &name : zelFoldersOfEndedProcesses(parent, kWorkerFolderPrefix))
        removeFolder(parent + "/" + name);
}

bool startWorker(Worker &worker, bool warm, std::string &why)
{
    worker = Worker();
    std::string folder =
        workerFolderParent() + "/" + kWorkerFolderPrefix + std::to_string(long(::getpid())) + "-XXXXXX";
    if (!::mkdtemp(&folder[0])) {
        why = std::string("could not get a working folder: ") + std::strerror(errno);
        return false;
    }
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
        why = std::string("could not be started: ") + std::strerror(errno);
        removeFolder(folder);
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("could not be started: ") + std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        removeFolder(folder);
        return false;
    }
    if (pid == 0) {
        ::close(channel[0]);
        workerMain(channel[1], folder, warm);
    }
    ::setpgid(pid, pid);
    ::close(channel[1]);
    worker.pid = pid;
    worker.channel = channel[0];
    worker.folder = folder;
    return true;
}

// Ends a worker that will serve no request: its group, its channel, its folder.
void dropWorker(Worker &worker)
{
    if (worker.pid > 0) {
        endGroup(worker.pid, 500);
        int status;
        ::waitpid(worker.pid, &status, WNOHANG);
    }
    if (worker.channel >= 0)
        ::close(worker.channel);
    if (!worker.folder.empty())
        removeFolder(worker.folder);
    worker = Worker();
}

Worker spare;

void startSpare()
{
    if (spare.pid > 0)
        return;
    std::string why;
    startWorker(spare, true, why); // without one, the next request forks its own
}

// False while the spare still reads its voxels; true once it said it is ready
// (or has gone, which the request's send finds out).
bool spareReady()
{
    char ready = 0;
    const ssize_t n = ::recv(spare.channel, &ready, 1, MSG_DONTWAIT);
    return n != -1 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

// Hands the request to the spare (or, when it has gone, to a worker forked now).
bool handOver(const zelFsRecord &request, const std::vector<int> &fds, Worker &worker, std::string &why)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A request that comes while the spare still warms up does not wait for it:
        // a worker forked now is quicker, and the spare stays for the next one.
        if (spare.pid > 0 && spareReady()) {
            worker = spare;
            spare = Worker();
        } else if (!startWorker(worker, false, why)) {
            return false;
        }
        if (zelFsSend(worker.channel, request, fds, why))
            return true;
        why = "could not be started: " + why;
        dropWorker(worker);
    }
    return false;
}

// Runs the request in a worker and waits for its whole group to go; the worker's
// folder is left for the caller to remove once the reply is on its way.
zelFsRecord runWorker(const zelFsRecord &request, std::vector<int> &fds, std::vector<int> &replyFds,
                      std::string &folderLeft)
{
    replyFds.clear();
    const WorkerLimits limits = limitsOf(request);
    const char *who = role(request.kind);
    Worker worker;
    std::string why;
    const bool handed = handOver(request, fds, worker, why);
    zelFsCloseAll(fds);
    if (!handed)
        return failure(std::string(who) + " " + why);
    const pid_t pid = worker.pid;
    folderLeft = worker.folder;

    const auto deadline = Clock::now() + std::chrono::milliseconds(limits.wallMs);
    bool haveReply = false, timedOut = false, ended = false;
    zelFsRecord reply;
    int status = 0;
    const auto takeReply = [&](int waitMs) {
        if (haveReply)
            return;
        std::vector<int> got;
        if (zelFsReceive(worker.channel, reply, got, waitMs, why) == zelFsReceived::Record) {
            haveReply = true;
            replyFds = std::move(got);
        }
    };
    // With the reply in, the worker's end or stop is waited for as the SIGCHLD that
    // reports it (blocked, so it waits for sigtimedwait), not by spinning.
    const sigset_t child = childSignal();
    bool stoppedItself = false;
    int stoppedBy = 0;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        const int waitMs = int(std::min<long long>(left, 20));
        if (!haveReply) {
            takeReply(waitMs);
        } else {
            const struct timespec wait = {waitMs / 1000, (waitMs % 1000) * 1000000L};
            ::sigtimedwait(&child, nullptr, &wait);
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (done == pid && WIFSTOPPED(status)) {
            // Stopped: by itself once its reply was sent, or by a library (a read of
            // the terminal) before it, which is as good as a crash.
            takeReply(0);
            stoppedItself = haveReply && WSTOPSIG(status) == SIGSTOP;
            if (!stoppedItself)
                stoppedBy = WSTOPSIG(status);
            status = 0;
        }
        ended = done == pid || (done < 0 && errno == ECHILD);
    }
    if (!timedOut)
        takeReply(0);
    ::close(worker.channel);
    // Whatever the worker started goes before the reply does: nobody else may hold
    // the data the program maps, or change the files an export staged.
    const bool groupGone = endGroup(pid, 5000);

    std::string reason;
    if (timedOut)
        reason = std::string(who) + " took longer than " + seconds(limits.wallMs);
    else if (stoppedBy)
        reason = std::string(who) + " stopped: " + ::strsignal(stoppedBy);
    else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        reason = std::string(who) + " used more than its processor time";
    else if (WIFSIGNALED(status))
        reason = std::string(who) + " stopped: " + ::strsignal(WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) == kFsExitOutOfMemory)
        reason = std::string(who) + " ran out of its memory budget of "
            + std::to_string(addressSpaceLimit(limits.physical) >> 20) + " MB";
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        reason = std::string(who) + " exited with status " + std::to_string(WEXITSTATUS(status));
    else if (!haveReply)
        reason = std::string(who) + " ended without an answer";
    else if (!groupGone)
        reason = std::string(who) + "'s processes did not end";
    if (!reason.empty()) {
        zelFsCloseAll(replyFds);
        return failure(reason);
    }
    return reply;
}

// The names a write request makes in the target folder, as its worker must have
// staged them.
std::vector<std::string> namesWritten(const zelFsRecord &request, const std::string &target)
{
    std::int64_t dims[3] = {0, 0, 0};
    request.getInts(zelFsField::Dims, dims, 3);
    switch (request.kind) {
    case zelFsRoad::WriteVolumeFile: return zelVolumeFileNames(target);
    case zelFsRoad::ExportImageSeries: return zelImageSeriesFileNames(target, dims);
    case zelFsRoad::ExportSlices: {
        std::string name;
        request.getString(zelFsField::Name, name, 1024);
        return zelSliceStacksFileNames(target, name, dims);
    }
    default: return {zelFileNameOf(target)};
    }
}

// A write that failed after its worker answered: Status 0, the worker's lines and
// the reason's own.
zelFsRecord writeFailed(const zelFsRecord &workerReply, const std::string &target, const std::string &reason)
{
    zelFsRecord reply(zelFsReply::Done);
    reply.addInt(zelFsField::Status, 0);
    for (const std::string &text : workerReply.strings(zelFsField::InfoLine, 1024, 15))
        reply.addString(zelFsField::InfoLine, text);
    reply.addString(zelFsField::InfoLine, zelWriteFailureLine(target, reason).substr(0, 1024));
    return reply;
}

// The parent-death signal (the program has gone) waits while a commit runs: a
// commit cut short is rolled back by the next service, one let finish is whole.
bool commitWithTermHeld(const std::string &staging, const std::string &folder, const std::vector<std::string> &names,
                        std::string &reason)
{
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &term, &before);
    zelFsApplyTestKnobs();
    const bool committed = zelCommitStaged(staging, folder, names, reason);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return committed;
}

// Runs the request; a write is staged in the target folder first (after that
// folder is recovered from any commit a kill cut short) and committed here once
// the worker's group has gone and the worker said it wrote.
zelFsRecord serve(const zelFsRecord &request, std::vector<int> &fds, std::vector<int> &replyFds,
                  std::string &folderLeft)
{
    std::string target;
    if (!writes(request.kind) || !request.getString(zelFsField::Path, target))
        return runWorker(request, fds, replyFds, folderLeft);
    const std::string folder = zelFolderOf(target);
    std::string staging, why;
    if (!zelMakeStagingFolder(folder, staging, why)) {
        zelFsCloseAll(fds);
        replyFds.clear();
        return writeFailed(zelFsRecord(), target, why);
    }
    zelFsRecord staged = request;
    staged.addString(zelFsField::StagingFolder, zelStagedFilesFolder(staging));
    zelFsRecord reply = runWorker(staged, fds, replyFds, folderLeft);
    std::int64_t status = 0;
    if (reply.kind != zelFsReply::Done || !reply.getInt(zelFsField::Status, status) || status != 1) {
        zelRemoveStagingFolder(staging);
        return reply;
    }
    if (!commitWithTermHeld(staging, folder, namesWritten(request, target), why)) {
        zelFsCloseAll(replyFds);
        return writeFailed(reply, target, why);
    }
    return reply;
}

} // namespace
} // namespace TVX

int main(int argc, char **argv)
{
    using namespace TVX;
    int socketFd = -1;
    pid_t parent = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--socket")
            socketFd = std::atoi(argv[i + 1]);
        else if (flag == "--parent")
            parent = pid_t(std::atol(argv[i + 1]));
    }
    if (socketFd < 0 || ::fcntl(socketFd, F_GETFD) < 0) {
        std::fprintf(stderr, "qv-file-service: started without its socket (--socket FD)\n");
        return 2;
    }
    ::fcntl(socketFd, F_SETFD, FD_CLOEXEC);
    // The service ends with the program (but not in the middle of a commit, which
    // holds SIGTERM back); workers end with the service.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (parent > 0 && ::getppid() != parent)
        return 0;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::signal(SIGPIPE, SIG_IGN);
    // Held for serve(), which waits for a worker's end or stop with sigtimedwait.
    const sigset_t child = childSignal();
    ::sigprocmask(SIG_BLOCK, &child, nullptr);

    removeStaleWorkerFolders();
    zelFsReadTestKnobsFrom(std::getenv("QV_FS_TEST_KNOBS"));
    registerItkFactories();
    // ITK counts the machine's cores, not the ones this process may run on (taskset,
    // a cgroup's cpuset): the workers' readers start no more threads than those.
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(
            std::min<int>(CPU_COUNT(&allowed), int(itk::MultiThreaderBase::GetGlobalDefaultNumberOfThreads())));
    vtkObject::GlobalWarningDisplayOff();
    silenceItkWarnings();
    programSocket = socketFd;
    startSpare();

    while (true) {
        zelFsRecord request;
        std::vector<int> fds;
        std::string why;
        const zelFsReceived got = zelFsReceive(socketFd, request, fds, -1, why);
        if (got == zelFsReceived::Closed) {
            dropWorker(spare);
            return 0;
        }
        std::vector<int> replyFds;
        std::string folder;
        const zelFsRecord reply = got == zelFsReceived::Record ? serve(request, fds, replyFds, folder)
                                                               : failure("The request was damaged: " + why);
        const bool sent = zelFsSend(socketFd, reply, replyFds, why);
        const int sendError = errno;
        zelFsCloseAll(replyFds);
        zelFsCloseAll(fds);
        if (!folder.empty())
            removeFolder(folder);
        if (!sent && sendError != EMSGSIZE) {
            dropWorker(spare);
            return 0;
        }
        // The next request's worker, forked while the program takes this reply.
        startSpare();
        reapEnded();
    }
}
