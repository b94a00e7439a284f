#pragma once
// The main process's side of the file service: it starts the service executable
// (posix_spawn, never a fork of this threaded process), sends one request at a
// time and waits for the reply, and starts the service again when it has gone.
// The service forks a short-lived, limited worker for every request, so whatever
// a library does with a file ends that worker, never this process.
#include "fileservice/zelfsrecord.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TVX {

class zelFileService
{
public:
    static zelFileService &instance();

    // Starts the service when none runs; does not wait for it to be ready. Called on
    // the GUI thread (calls from other threads have the GUI thread start it).
    void start();
    // Ends the service (the next request starts it again).
    void stop();
    pid_t pid();

    // The executable: QV_FILE_SERVICE when set, else qv-file-service beside this
    // program, else the build tree's. Tests name their own build of it; a change
    // restarts the service.
    void setExecutable(const std::string &path);
    std::string executable() const;

    // For tests: every worker's wall clock (0: scaled by the input's size) and
    // file-size limit (0: no lower than the voxel budget).
    void setWallClockLimitMs(std::int64_t ms) { wallClockOverrideMs = ms; }
    void setFileSizeLimit(std::int64_t bytes) { fileSizeLimit = bytes; }

    // The wall clock a request of `inputBytes` gets: a minute plus a second for
    // every 25 MB, unless a test set its own.
    std::int64_t wallClockMsFor(std::int64_t inputBytes) const;

    // Sends the request (the budget, limits and wall clock are added here) and waits
    // for the reply. False, with the Information line in `reason`, when the worker
    // failed or the service could not be reached; true when the road ran (its
    // Status field says whether it succeeded) and `replyFds` then belong to the caller.
    // `meanwhile`, if given, runs exactly once on this thread: after the request went
    // out, while the worker works, or, when the service could not be reached, before
    // the call returns. It must neither call the service nor process events (the
    // reply is pending on the socket); if it throws, the connection is dropped and
    // the call rethrows.
    bool call(zelFsRecord request, const std::vector<int> &fds, std::int64_t inputBytes, zelFsRecord &reply,
              std::vector<int> &replyFds, std::string &reason, const std::function<void()> &meanwhile = {});

private:
    zelFileService() = default;
    ~zelFileService();
    zelFileService(const zelFileService &) = delete;
    zelFileService &operator=(const zelFileService &) = delete;

    bool running();
    void closeConnection();
    // start() for a call holding `hold`: off the GUI thread the GUI thread starts
    // the service, waited for at most `waitMs` with the lock released.
    void startFor(std::unique_lock<std::recursive_mutex> &hold, std::int64_t waitMs);

    int socketFd = -1;
    pid_t servicePid = -1;
    std::string executableOverride;
    std::int64_t wallClockOverrideMs = 0;
    std::int64_t fileSizeLimit = 0;
    // One request at a time: the release notes are parsed from a thread of their own.
    std::recursive_mutex lock;
};

} // namespace TVX
