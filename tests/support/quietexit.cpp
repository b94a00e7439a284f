// TBB's headers first: Qt's `emit` macro breaks them.
#include <oneapi/tbb/global_control.h>

#include "quietexit.h"

#include <QThreadPool>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace qvtest {

namespace {

tbb::task_scheduler_handle tbbScheduler;

struct TaskState
{
    std::string name;
    char state = '?';
};

// The other threads of this process by kernel id, with their scheduler state (the letter
// after the name in /proc/self/task/<id>/stat). Threads already dead are left out.
std::map<long, TaskState> otherThreads()
{
    std::map<long, TaskState> threads;
    const long self = syscall(SYS_gettid);
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return threads;
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long tid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || tid <= 0 || tid == self)
            continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue; // gone meanwhile
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size())
            continue;
        TaskState task;
        task.name = line.substr(open + 1, close - open - 1);
        task.state = line[close + 2];
        if (task.state == 'Z' || task.state == 'X')
            continue; // runs no more code
        threads[tid] = task;
    }
    closedir(dir);
    return threads;
}

// Sleeping, or stopped by a debugger: neither runs code of its own now.
bool allAsleep(const std::map<long, TaskState> &threads)
{
    for (const auto &t : threads)
        if (t.second.state != 'S' && t.second.state != 't' && t.second.state != 'T')
            return false;
    return true;
}

bool sameThreads(const std::map<long, TaskState> &a, const std::map<long, TaskState> &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first)
            return false;
    return true;
}

} // namespace

void prepareQuietExit()
{
    tbbScheduler = tbb::task_scheduler_handle(tbb::attach{});
    std::atexit([] { waitForQuietThreads(); });
}

void endWorkerThreads()
{
    // Qt 5's waitForDone also ends the idle threads of the pool (gone once the
    // application object is).
    if (QThreadPool *pool = QThreadPool::globalInstance())
        pool->waitForDone();
    // Blocking: returns once every worker has been joined.
    if (tbbScheduler && !tbb::finalize(tbbScheduler, std::nothrow))
        std::fprintf(stderr, "TBB's worker threads could not be joined before exit\n");
}

bool waitForQuietThreads()
{
    using Clock = std::chrono::steady_clock;
    // A loaded machine may leave an ending thread unscheduled for a while.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    std::map<long, TaskState> previous = otherThreads();
    if (previous.empty())
        return true;
    for (;;) {
        // A thread sleeping in both samples, with no thread come or gone in between, is
        // parked (a driver's or pool's idle worker), not on its way out.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::map<long, TaskState> now = otherThreads();
        if (allAsleep(previous) && allAsleep(now) && sameThreads(previous, now))
            return true;
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "threads still busy before exit:");
            for (const auto &t : now)
                std::fprintf(stderr, " %ld \"%s\" (%c)", t.first, t.second.name.c_str(), t.second.state);
            std::fprintf(stderr, "\n");
            return false;
        }
        previous = std::move(now);
    }
}

} // namespace qvtest
