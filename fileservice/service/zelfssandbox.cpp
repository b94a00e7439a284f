#include "fileservice/service/zelfssandbox.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace TVX {
namespace {

// Debian 12's linux/landlock.h knows ABI 1-2 only: the later rights and fields are
// ours, and whatever the running ABI lacks is masked off or left zero.
constexpr std::uint64_t kFsExecute = 1ULL << 0;
constexpr std::uint64_t kFsWriteFile = 1ULL << 1;
constexpr std::uint64_t kFsReadFile = 1ULL << 2;
constexpr std::uint64_t kFsReadDir = 1ULL << 3;
constexpr std::uint64_t kFsRefer = 1ULL << 13;    // ABI 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14; // ABI 3
constexpr std::uint64_t kFsIoctlDev = 1ULL << 15; // ABI 5
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;  // ABI 4
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0; // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;
constexpr unsigned kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

struct RulesetAttr
{
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet;
    std::uint64_t scoped;
};

struct __attribute__((packed)) PathBeneathAttr
{
    std::uint64_t allowedAccess;
    std::int32_t parentFd;
};

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif

// System calls newer than Debian 12's libseccomp, by number (the same on every
// architecture from 424 on).
constexpr int kSysFchmodat2 = 452;
constexpr int kSysSetxattrat = 463;
constexpr int kSysRemovexattrat = 466;

struct Knobs
{
    int abiCap = 0; // 0: the kernel's
    bool failLandlock = false;
    bool failSeccomp = false;
    bool noLandlock = false;
};

Knobs &knobs()
{
    static Knobs k;
    return k;
}

std::string errnoText(int error) { return std::strerror(error); }

std::uint64_t fsRightsOf(int abi)
{
    std::uint64_t rights = (1ULL << 13) - 1; // ABI 1: EXECUTE to MAKE_SYM
    if (abi >= 2)
        rights |= kFsRefer;
    if (abi >= 3)
        rights |= kFsTruncate;
    if (abi >= 5)
        rights |= kFsIoctlDev;
    return rights;
}

int threadCount()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 8, "Threads:") == 0)
            return std::atoi(line.c_str() + 8);
    return -1;
}

// Landlock confines the calling thread only: a thread of the warm-up that has not
// quite gone yet is waited for, one that stays fails the confinement.
bool singleThreaded(std::string &why)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    int threads = threadCount();
    while (threads != 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        threads = threadCount();
    }
    if (threads == 1)
        return true;
    why = threads < 0 ? "its thread count is unknown" : "it has " + std::to_string(threads) + " threads";
    return false;
}

bool grant(int ruleset, const std::string &path, int openFlags, std::uint64_t rights, std::string &why)
{
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC | openFlags);
    if (fd < 0) {
        why = "Landlock could not open " + path + ": " + errnoText(errno);
        return false;
    }
    const PathBeneathAttr rule = {rights, fd};
    const long rc = ::syscall(SYS_landlock_add_rule, ruleset, kRulePathBeneath, &rule, 0);
    const int error = errno;
    ::close(fd);
    if (rc != 0) {
        why = "Landlock refused the rule for " + path + ": " + errnoText(error);
        return false;
    }
    return true;
}

// One filter rule; false with the reason when libseccomp refuses it.
struct Filter
{
    scmp_filter_ctx ctx;
    std::string failure;

    void refuse(int error, int syscall, std::vector<scmp_arg_cmp> args = {})
    {
        if (!failure.empty())
            return;
        const int rc = seccomp_rule_add_array(ctx, SCMP_ACT_ERRNO(std::uint32_t(error)), syscall,
                                              unsigned(args.size()), args.empty() ? nullptr : args.data());
        if (rc != 0)
            failure = "the system-call filter refused a rule for call " + std::to_string(syscall) + ": "
                + errnoText(-rc);
    }
};

// An int argument, whose upper 32 bits the kernel ignores.
scmp_arg_cmp intIs(unsigned arg, std::uint32_t value)
{
    return SCMP_CMP64(arg, SCMP_CMP_MASKED_EQ, 0xffffffffULL, value);
}

// A worker of a program run as root keeps only the rights to read and write past
// file modes (its reads and its folders stay as they were); without CAP_SYS_PTRACE
// Landlock's ptrace rule holds for /proc/<pid>/environ and the like too.
bool dropCapabilities(std::string &why)
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
        why = "its capabilities could not be read: " + errnoText(errno);
        return false;
    }
    const std::uint32_t kept = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH);
    if ((data[0].permitted & ~kept) == 0 && data[1].permitted == 0)
        return true;
    for (auto &half : data) {
        half.effective &= kept;
        half.permitted &= kept;
        half.inheritable = 0;
    }
    data[1].effective = data[1].permitted = 0;
    if (::syscall(SYS_capset, &header, data) != 0) {
        why = "its capabilities could not be dropped: " + errnoText(errno);
        return false;
    }
    return true;
}

} // namespace

void zelFsReadConfinementKnobs()
{
#ifdef QV_FS_TEST_ROADS
    Knobs &k = knobs();
    if (const char *cap = std::getenv("QV_FS_TEST_LANDLOCK_ABI"); cap && *cap)
        k.abiCap = std::max(0, std::atoi(cap));
    const char *confine = std::getenv("QV_FS_TEST_CONFINE");
    const std::string how = confine ? confine : "";
    k.failLandlock = how == "fail-landlock";
    k.failSeccomp = how == "fail-seccomp";
    k.noLandlock = how == "no-landlock";
#endif
}

void zelFsIsolateService(int socketFd)
{
    ::syscall(SYS_close_range, unsigned(socketFd + 1), ~0U, 0U);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 0);
        if (null != 0)
            ::close(null);
    }
    if (::getsid(0) != ::getpid()) // the program may have made it a session's leader
        ::setsid();
}

int zelFsIsolateWorker(int channel, const std::string &folder)
{
    constexpr int kChannel = 3;
    if (channel != kChannel) {
        if (::dup2(channel, kChannel) != kChannel)
            ::_exit(70);
        ::close(channel);
    }
    ::syscall(SYS_close_range, unsigned(kChannel + 1), ~0U, 0U);

    std::vector<std::string> kept;
    for (char **entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, "LANG=", 5) == 0 || std::strncmp(*entry, "LC_", 3) == 0
            || std::strncmp(*entry, "TZ=", 3) == 0)
            kept.emplace_back(*entry);
    ::clearenv();
    for (const std::string &entry : kept) {
        const auto equals = entry.find('=');
        if (equals != std::string::npos && equals > 0)
            ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
    }
    ::setenv("TMPDIR", folder.c_str(), 1);
    // Not empty: an empty PATH makes system() search the working folder.
    ::setenv("PATH", "/nonexistent", 1);
    return kChannel;
}

bool zelFsRestrictSystemCalls(pid_t self, std::string &why)
{
    Filter filter{seccomp_init(SCMP_ACT_ALLOW), {}};
    if (!filter.ctx) {
        why = "the system-call filter could not be made";
        return false;
    }
    // A tree, not a list: the readers' every read and mmap passes through the filter.
    seccomp_attr_set(filter.ctx, SCMP_FLTATR_CTL_OPTIMIZE, 2);
    // A refused exec is an ordinary failure: system() reports the shell as not run.
    for (int call : {SCMP_SYS(execve), SCMP_SYS(execveat)})
        filter.refuse(EACCES, call);

    // No socket of any family: the worker answers on the pair it was given, and the
    // series road makes its own pairs. A datagram pair could send to any named socket.
    for (int call : {SCMP_SYS(socket), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen), SCMP_SYS(accept),
                     SCMP_SYS(accept4)})
        filter.refuse(EACCES, call);
    for (std::uint32_t type = 0; type < 16; ++type)
        if (type != SOCK_SEQPACKET)
            filter.refuse(EACCES, SCMP_SYS(socketpair), {SCMP_A1(SCMP_CMP_MASKED_EQ, 0xf, type)});
    // io_uring opens sockets and files no filter sees; clone3's flags are out of
    // reach in memory (glibc falls back to clone); openat2's flags too.
    for (int call : {SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register),
                     SCMP_SYS(clone3), SCMP_SYS(openat2)})
        filter.refuse(ENOSYS, call);

    // Other processes, sessions, groups, namespaces, mounts, kernel objects.
    for (int call : {SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
                     SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_getfd), SCMP_SYS(pidfd_send_signal), SCMP_SYS(kcmp),
                     SCMP_SYS(setsid), SCMP_SYS(setpgid), SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(mount),
                     SCMP_SYS(umount2), SCMP_SYS(pivot_root), SCMP_SYS(fsopen), SCMP_SYS(fsconfig),
                     SCMP_SYS(fsmount), SCMP_SYS(fspick), SCMP_SYS(move_mount), SCMP_SYS(open_tree),
                     SCMP_SYS(mount_setattr), SCMP_SYS(bpf), SCMP_SYS(perf_event_open), SCMP_SYS(userfaultfd),
                     SCMP_SYS(keyctl), SCMP_SYS(add_key), SCMP_SYS(request_key), SCMP_SYS(tkill)})
        filter.refuse(EPERM, call);
    filter.refuse(EPERM, SCMP_SYS(prlimit64), {SCMP_A0(SCMP_CMP_NE, 0)});
    for (std::uint64_t flag : {std::uint64_t(CLONE_NEWNS), std::uint64_t(CLONE_NEWCGROUP), std::uint64_t(CLONE_NEWUTS),
                               std::uint64_t(CLONE_NEWIPC), std::uint64_t(CLONE_NEWUSER), std::uint64_t(CLONE_NEWPID),
                               std::uint64_t(CLONE_NEWNET)})
        filter.refuse(EPERM, SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)});

    // File changes Landlock does not cover: truncate(2) below ABI 3 (and an open for
    // reading with O_TRUNC, which truncates and needs no write right there), modes,
    // owners, times and extended attributes at every ABI.
    for (int call : {SCMP_SYS(truncate), SCMP_SYS(chmod), SCMP_SYS(fchmod), SCMP_SYS(fchmodat), kSysFchmodat2,
                     SCMP_SYS(chown), SCMP_SYS(fchown), SCMP_SYS(lchown), SCMP_SYS(fchownat), SCMP_SYS(utime),
                     SCMP_SYS(utimes), SCMP_SYS(futimesat), SCMP_SYS(utimensat), SCMP_SYS(setxattr),
                     SCMP_SYS(lsetxattr), SCMP_SYS(fsetxattr), SCMP_SYS(removexattr), SCMP_SYS(lremovexattr),
                     SCMP_SYS(fremovexattr), kSysSetxattrat, kSysRemovexattrat})
        filter.refuse(EPERM, call);
    filter.refuse(EPERM, SCMP_SYS(open), {SCMP_A1(SCMP_CMP_MASKED_EQ, O_ACCMODE | O_TRUNC, O_TRUNC)});
    filter.refuse(EPERM, SCMP_SYS(openat), {SCMP_A2(SCMP_CMP_MASKED_EQ, O_ACCMODE | O_TRUNC, O_TRUNC)});

    // Signals: only to itself (glibc's raise() and abort() name its own pid); no
    // descriptor that signals another process.
    for (std::uint32_t command : {std::uint32_t(F_SETOWN), std::uint32_t(F_SETOWN_EX), std::uint32_t(F_SETSIG)})
        filter.refuse(EPERM, SCMP_SYS(fcntl), {intIs(1, command)});
    for (std::uint32_t request : {std::uint32_t(FIOSETOWN), std::uint32_t(SIOCSPGRP), std::uint32_t(TIOCSTI),
                                  std::uint32_t(TIOCLINUX)})
        filter.refuse(EPERM, SCMP_SYS(ioctl), {intIs(1, request)});
    for (int call : {SCMP_SYS(kill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo), SCMP_SYS(rt_tgsigqueueinfo)})
        filter.refuse(EPERM, call, {SCMP_A0(SCMP_CMP_NE, std::uint64_t(self))});

    if (knobs().failSeccomp)
        filter.refuse(EPERM, -1); // no call has this number: libseccomp refuses the rule
    int rc = 0;
    if (filter.failure.empty() && (rc = seccomp_load(filter.ctx)) != 0)
        filter.failure = "the system-call filter could not be loaded: " + errnoText(-rc);
    seccomp_release(filter.ctx);
    why = filter.failure;
    return why.empty();
}

zelFsLandlock zelFsRestrictFileSystem(const std::string &workerFolder, const std::string &stagingFolder,
                                      std::string &why)
{
    if (!dropCapabilities(why))
        return zelFsLandlock::Failed;
    int abi = -1;
    if (knobs().noLandlock)
        errno = ENOSYS;
    else
        abi = int(::syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion));
    if (abi <= 0) {
        if (errno == ENOSYS || errno == EOPNOTSUPP)
            return zelFsLandlock::Absent;
        why = "Landlock's version could not be read: " + errnoText(errno);
        return zelFsLandlock::Failed;
    }
    if (knobs().abiCap > 0)
        abi = std::min(abi, knobs().abiCap);
    if (!singleThreaded(why))
        return zelFsLandlock::Failed;

    RulesetAttr attr = {};
    attr.handledAccessFs = fsRightsOf(abi) & ~(kFsReadFile | kFsReadDir);
#ifdef QV_FS_SANITIZED
    attr.handledAccessFs &= ~kFsExecute; // the sanitizer's symbolizer
#endif
    if (abi >= 4)
        attr.handledAccessNet = kNetBindTcp | kNetConnectTcp;
    if (abi >= 6)
        attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    if (knobs().failLandlock)
        attr.handledAccessFs |= 1ULL << 62; // no kernel knows this right
    const int ruleset = int(::syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
    if (ruleset < 0) {
        why = "Landlock refused its ruleset: " + errnoText(errno);
        return zelFsLandlock::Failed;
    }
    const std::uint64_t everything = attr.handledAccessFs;
    // A file takes file rights only.
    const std::uint64_t fileRights = everything & (kFsWriteFile | kFsTruncate | kFsIoctlDev);
    bool ok = grant(ruleset, workerFolder, O_DIRECTORY, everything, why)
        && grant(ruleset, "/dev/null", 0, fileRights, why)
        && (stagingFolder.empty() || grant(ruleset, stagingFolder, O_DIRECTORY, everything, why));
    if (ok && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = "no new privileges could not be set: " + errnoText(errno);
        ok = false;
    }
    if (ok && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
        why = "Landlock could not restrict the worker: " + errnoText(errno);
        ok = false;
    }
    ::close(ruleset);
    return ok ? zelFsLandlock::Applied : zelFsLandlock::Failed;
}

} // namespace TVX
