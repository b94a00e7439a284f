#pragma once
// Machine and process memory figures, shared by every "exceeds physical memory"
// check (volume read, resample) and the memory indicator.
#include <QtGlobal>

namespace TVX {

// Total physical memory in bytes (sysconf pages x page size), or the override
// when one is set. 0 when the figure can't be had.
qint64 physicalMemoryBytes();

// Resident set size of this process in bytes (/proc/self/statm), 0 when unknown.
qint64 processResidentBytes();

// Hands the heap's free pages back to the system, whichever allocator the process
// runs on: jemalloc's arenas are purged, glibc's heap is trimmed.
void giveBackFreedMemory();

// Replaces the machine total for tests that need a small limit; a value <= 0
// removes the override.
void setPhysicalMemoryBytesOverride(qint64 bytes);

} // namespace TVX
