/*
 * Checks that the machine and process memory figures are plausible and that an override replaces
 * the physical figure.
 */
#include "platform/zelmemory.h"

#include <gtest/gtest.h>

TEST(PlatformMemory, ReportsMachineAndProcessFiguresAndTakesAnOverride)
{
    const qint64 physical = TVX::physicalMemoryBytes();
    EXPECT_GT(physical, qint64(64) << 20);
    const qint64 resident = TVX::processResidentBytes();
    EXPECT_GT(resident, 0);
    EXPECT_LT(resident, physical);

    TVX::setPhysicalMemoryBytesOverride(4096);
    EXPECT_EQ(TVX::physicalMemoryBytes(), 4096);
    // Zero clears the override, so later callers in this process get the real figure.
    TVX::setPhysicalMemoryBytesOverride(0);
    EXPECT_EQ(TVX::physicalMemoryBytes(), physical);
}
