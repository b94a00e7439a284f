#include "platform/zelmemory.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace TVX {

namespace {
std::atomic<qint64> g_physicalOverride{0};

qint64 pageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? qint64(size) : 0;
}
} // namespace

qint64 physicalMemoryBytes()
{
    const qint64 overridden = g_physicalOverride.load();
    if (overridden > 0)
        return overridden;
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages <= 0)
        return 0;
    return qint64(pages) * pageSize();
}

qint64 processResidentBytes()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long long total = 0, resident = 0;
    const int got = std::fscanf(f, "%lld %lld", &total, &resident);
    std::fclose(f);
    if (got != 2 || resident < 0)
        return 0;
    return qint64(resident) * pageSize();
}

void setPhysicalMemoryBytesOverride(qint64 bytes)
{
    g_physicalOverride.store(bytes > 0 ? bytes : 0);
}

} // namespace TVX
