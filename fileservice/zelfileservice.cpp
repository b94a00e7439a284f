#include "fileservice/zelfileservice.h"

#include "fileservice/zelfsprotocol.h"
#include "platform/zelmemory.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <limits.h>
#include <memory>
#include <spawn.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace TVX {

namespace {

bool executableFile(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string programFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, std::size_t(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Slack on top of the worker's wall clock for the service's own reaping and cleanup.
constexpr int kServiceSlackMs = 15000;
// For a request that brings its own short deadline: a warm worker is ready, and
// the service kills one that runs past it at once.
constexpr int kOwnDeadlineSlackMs = 2000;

// The service's parent-death signal fires when the thread that spawned it ends, so
// only the GUI thread (where there is one) spawns it.
bool offTheGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

} // namespace

zelFileService &zelFileService::instance()
{
    static zelFileService service;
    return service;
}

zelFileService::~zelFileService() { stop(); }

std::string zelFileService::executable() const
{
    if (!executableOverride.empty())
        return executableOverride;
    if (const char *env = std::getenv("QV_FILE_SERVICE"); env && *env)
        return env;
    const std::string beside = programFolder() + "/qv-file-service";
    if (executableFile(beside))
        return beside;
#ifdef QV_FILE_SERVICE_BUILD_PATH
    return QV_FILE_SERVICE_BUILD_PATH;
#else
    return beside;
#endif
}

pid_t zelFileService::pid()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    return servicePid;
}

void zelFileService::setExecutable(const std::string &path)
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (path == executableOverride)
        return;
    stop();
    executableOverride = path;
}

std::int64_t zelFileService::wallClockMsFor(std::int64_t inputBytes) const
{
    if (wallClockOverrideMs > 0)
        return wallClockOverrideMs;
    return 60000 + std::max<std::int64_t>(inputBytes, 0) / 25000;
}

bool zelFileService::running()
{
    if (servicePid <= 0 || socketFd < 0)
        return false;
    int status = 0;
    const pid_t done = ::waitpid(servicePid, &status, WNOHANG);
    if (done == 0)
        return true;
    servicePid = -1; // reaped (or not ours any more)
    closeConnection();
    return false;
}

void zelFileService::closeConnection()
{
    if (socketFd >= 0)
        ::close(socketFd);
    socketFd = -1;
}

void zelFileService::start()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (running())
        return;
    stop();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return;
    // The service's end lands on descriptor 3; from a higher number, so dup2 always
    // makes a fresh descriptor without close-on-exec.
    const int childEnd = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
    ::close(pair[1]);
    if (childEnd < 0) {
        ::close(pair[0]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The service starts with default signal handling whatever this process set.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const std::string path = executable();
    const std::string parent = std::to_string(::getpid());
    char *argv[] = {const_cast<char *>(path.c_str()), const_cast<char *>("--socket"), const_cast<char *>("3"),
                    const_cast<char *>("--parent"), const_cast<char *>(parent.c_str()), nullptr};
    // Every symbol bound while the service starts: a lazily bound one would be
    // looked up again in each worker it forks (about a millisecond per hundred).
    std::vector<char *> environment;
    static char bindNow[] = "LD_BIND_NOW=1";
    for (char **entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, "LD_BIND_NOW=", 12) != 0)
            environment.push_back(*entry);
    environment.push_back(bindNow);
    environment.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    if (rc != 0) {
        ::close(pair[0]);
        return;
    }
    socketFd = pair[0];
    servicePid = pid;
}

void zelFileService::stop()
{
    std::lock_guard<std::recursive_mutex> hold(lock);
    closeConnection(); // the service ends when its socket closes
    if (servicePid > 0) {
        // An idle service cleans up its workers' folders and ends by itself; a busy
        // one is not waited for.
        const int ended = int(::syscall(SYS_pidfd_open, servicePid, 0));
        struct pollfd end = {ended, POLLIN, 0};
        if (ended < 0 || ::poll(&end, 1, 500) != 1)
            ::kill(servicePid, SIGKILL);
        if (ended >= 0)
            ::close(ended);
        int status;
        while (::waitpid(servicePid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    servicePid = -1;
}

void zelFileService::startFor(std::unique_lock<std::recursive_mutex> &hold, std::int64_t waitMs)
{
    if (!offTheGuiThread()) {
        start();
        return;
    }
    if (running())
        return;
    // Asked of the GUI thread without holding the lock it may be waiting for; a GUI
    // thread that does not come to it in time (it waits for this one) fails the call.
    const auto started = std::make_shared<std::promise<void>>();
    std::future<void> done = started->get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, started] {
            start();
            started->set_value();
        },
        Qt::QueuedConnection);
    hold.unlock();
    done.wait_for(std::chrono::milliseconds(waitMs));
    hold.lock();
}

bool zelFileService::call(zelFsRecord request, const std::vector<int> &fds, std::int64_t inputBytes,
                          zelFsRecord &reply, std::vector<int> &replyFds, std::string &reason,
                          const std::function<void()> &meanwhile)
{
    std::unique_lock<std::recursive_mutex> hold(lock);
    replyFds.clear();
    // A request with a deadline of its own (a parse) is waited for that and a short
    // slack, not the minute of a file's read: its caller's thread is bounded by it.
    std::int64_t wallMs = 0;
    const bool ownDeadline = request.getInt(zelFsField::WallClockMs, wallMs) && wallMs > 0;
    if (!ownDeadline) {
        wallMs = wallClockMsFor(inputBytes);
        request.addInt(zelFsField::WallClockMs, wallMs);
    }
    const int waitMs =
        int(std::min<std::int64_t>(wallMs + (ownDeadline ? kOwnDeadlineSlackMs : kServiceSlackMs), INT_MAX));
    request.addInt(zelFsField::PhysicalMemory, physicalMemoryBytes());
    if (fileSizeLimit > 0)
        request.addInt(zelFsField::FileSizeLimit, fileSizeLimit);

    std::string why;
    zelFsReceived got = zelFsReceived::Closed;
    bool reached = false;
    // A service that died since the last request is started again; one found gone
    // while the request went out or before it answered gets one more try (every
    // road can run twice: reads change nothing, writes are whole or absent).
    for (int attempt = 0; attempt < 2 && got == zelFsReceived::Closed; ++attempt) {
        startFor(hold, wallMs);
        if (socketFd < 0) {
            why = "the file service " + executable() + " could not be started";
            continue;
        }
        if (!zelFsSend(socketFd, request, fds, why)) {
            stop();
            continue;
        }
        if (!reached && meanwhile) {
            try {
                meanwhile();
            } catch (...) {
                stop(); // the reply would answer the next request
                throw;
            }
        }
        reached = true;
        got = zelFsReceive(socketFd, reply, replyFds, waitMs, why);
        if (got != zelFsReceived::Record)
            stop();
    }
    if (!reached) {
        if (meanwhile)
            meanwhile(); // the caller's part is done all the same
        reason = "The file service could not be reached: " + why;
        return false;
    }
    if (got != zelFsReceived::Record) {
        reason = got == zelFsReceived::Timeout ? "The file service did not answer"
                 : got == zelFsReceived::Closed ? "The file service stopped"
                                                : "The file service sent a damaged reply: " + why;
        return false;
    }
    if (reply.kind == zelFsReply::Failed) {
        zelFsCloseAll(replyFds);
        if (!reply.getString(zelFsField::Reason, reason, 512))
            reason = "The worker failed";
        return false;
    }
    if (reply.kind != zelFsReply::Done) {
        zelFsCloseAll(replyFds);
        reason = "The file service sent a reply of an unknown kind";
        return false;
    }
    return true;
}

} // namespace TVX
