#pragma once
// The confinement of a worker: a system-call filter (no program started, no socket
// but its channel's kind, no other process reached, no namespace, no file change
// Landlock leaves open) and a Landlock ruleset (reads everywhere, changes only
// beneath the worker's folder, /dev/null and a write's staging folder).
#include <string>
#include <sys/types.h>

// Sanitizer builds load no system-call filter (their runtime starts a symbolizer)
// and set no address-space limit (they reserve terabytes of shadow memory).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_FS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_FS_SANITIZED 1
#endif
#endif

namespace TVX {

// Loads the filter into the calling process, whose pid `self` is the only one its
// signals may name. False, with the reason, when the kernel or libseccomp refuses it.
bool zelFsRestrictSystemCalls(pid_t self, std::string &why);

enum class zelFsLandlock
{
    Applied,
    Absent, // the kernel has no Landlock at all: the filter alone confines
    Failed  // `why` says what was refused; the worker must run no road
};

// The calling thread (the worker's only one) may change files only beneath
// `workerFolder`, on /dev/null and beneath `stagingFolder` (if not empty); on the
// ABIs that have them, TCP, abstract sockets and signals are closed too.
zelFsLandlock zelFsRestrictFileSystem(const std::string &workerFolder, const std::string &stagingFolder,
                                      std::string &why);

// The service's start: nothing of the program's but `socketFd` and 0-2 stays
// open, stdin reads /dev/null and the service leads a session of its own, so no
// worker has a controlling terminal.
void zelFsIsolateService(int socketFd);

// The forked worker's start: its channel becomes descriptor 3 and every other
// descriptor above 2 is closed (the service's end of a spare's channel with it);
// the environment is the locale, TZ, TMPDIR=`folder` and PATH=/nonexistent only.
// Returns the channel's new number.
int zelFsIsolateWorker(int channel, const std::string &folder);

// The test build's knobs, read from the service's environment at start (the
// shipped build reads none): QV_FS_TEST_LANDLOCK_ABI caps the ruleset's ABI;
// QV_FS_TEST_CONFINE=fail-landlock, fail-seccomp or no-landlock.
void zelFsReadConfinementKnobs();

} // namespace TVX
