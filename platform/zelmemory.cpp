/*
 * Reads memory figures from sysconf and /proc, and asks the allocator to release unused pages.
 * Failures come back as 0, so callers must treat 0 as unknown, not as a size.
 */
#include "platform/zelmemory.h"
#include "platform/zelprocstatm.h"

#include <QFile>

#include <atomic>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

namespace TVX {

// 0 means no override; atomic, so it can be set while other threads read it.
static std::atomic<qint64> g_physicalOverride{0};

static qint64 pageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? qint64(size) : 0;
}

qint64 physicalMemoryBytes()
{
    const qint64 forced = g_physicalOverride.load();
    if (forced > 0)
        return forced;
    const long pages = sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? qint64(pages) * pageSize() : 0;
}

qint64 processResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The kernel counts in pages: 512 resident pages of 4096 bytes give 2097152.
    const qint64 pages = residentPagesFromStatm(statm.readLine(256));
    return pages > 0 ? pages * pageSize() : 0;
}

void giveBackFreedMemory()
{
    // Looked up, not linked: the sanitizer builds and the file service run on glibc's.
    using Mallctl = int (*)(const char *, void *, size_t *, void *, size_t);
    // Resolved once per process; null when no loaded library exports mallctl, and then only
    // malloc_trim runs.
    static const auto mallctl = reinterpret_cast<Mallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
    if (mallctl) {
        mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
        // Arena 4096 is MALLCTL_ARENAS_ALL.
        mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    }
    ::malloc_trim(0);
}

void setPhysicalMemoryBytesOverride(qint64 bytes)
{
    g_physicalOverride.store(bytes > 0 ? bytes : 0);
}

} // namespace TVX
