/*
 * Checks the parsing of the resident page count from a statm line and the memory probes built for
 * the running process. The parser is fed text directly, while the probes are compared with each
 * other and with a block of known size. The override is global, so its test ends with it cleared.
 */
#include "platform/zelmemory.h"
#include "platform/zelprocstatm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

TEST(ProcStatm, ResidentFieldOfSampleLines)
{
    const struct { const char *line; qint64 pages; } cases[] = {
        {"1234 567 89 10 0 200 0\n", 567},
        {"1234 567 89 10 0 200 0", 567},
        {"  1234   567  89\t10 0 200 0\n", 567},
        {"0 0 0 0 0 0 0\n", 0},
        {"99999999999 8589934592 1 1 0 1 0\n", 8589934592LL},
        {"", -1},
        {"\n", -1},
        {"1234\n", -1},
        {"1234 abc 89\n", -1},
        {"1234 -5 89\n", -1},
        {"1234 +5 89\n", -1},
        {"12x4 567 89\n", -1},
        {"1234 5.5 89\n", -1},
        {"1234 99999999999999999999999 1\n", -1},
    };
    // The second field is the result, and -1 means it could not be read. 8589934592 is 2^33, so a
    // 32-bit count would fail.
    for (const auto &c : cases)
        EXPECT_EQ(TVX::residentPagesFromStatm(QByteArray(c.line)), c.pages) << '"' << c.line << '"';
}

TEST(MemoryProbe, ResidentIsBelowPhysicalAndFollowsTouchedMemory)
{
    const qint64 total = TVX::physicalMemoryBytes();
    const qint64 before = TVX::processResidentBytes();
    ASSERT_GT(before, 0);
    ASSERT_GT(total, before);

    const size_t size = 64u << 20;
    std::unique_ptr<char[]> block(new char[size]);
    // Writing makes the pages resident; allocation alone need not.
    std::memset(block.get(), 0x5a, size);
    const qint64 after = TVX::processResidentBytes();
    // Keep the block alive (and touched) past the measurement.
    volatile char sink = block[size - 1];
    (void)sink;
    // Asks for 48 of the 64 MiB, leaving room for other pages released meanwhile.
    EXPECT_GE(after - before, qint64(48) << 20);
}

TEST(MemoryProbe, OverrideReplacesPhysicalMemoryUntilCleared)
{
    const qint64 real = TVX::physicalMemoryBytes();
    TVX::setPhysicalMemoryBytesOverride(123456789);
    EXPECT_EQ(TVX::physicalMemoryBytes(), 123456789);
    TVX::setPhysicalMemoryBytesOverride(0);
    EXPECT_EQ(TVX::physicalMemoryBytes(), real);
    // Zero cleared the override above; a negative value must do so too.
    TVX::setPhysicalMemoryBytesOverride(42);
    TVX::setPhysicalMemoryBytesOverride(-1);
    EXPECT_EQ(TVX::physicalMemoryBytes(), real);
}
