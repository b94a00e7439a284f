#pragma once
#include <QtGlobal>

namespace TVX {

// Machine's total physical memory in bytes (sysconf), 0 when unknown. Every
// "exceeds physical memory" check and the memory indicator ask this one function,
// so a test can set a low limit with the override below.
qint64 physicalMemoryBytes();
// Bytes of physical memory the process currently occupies (its resident set,
// not the peak), 0 when unknown.
qint64 processResidentBytes();
// Replaces the value physicalMemoryBytes() reports; a value <= 0 clears it.
void setPhysicalMemoryBytesOverride(qint64 bytes);

} // namespace TVX
