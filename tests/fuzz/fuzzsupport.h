#pragma once
// What every fuzz target shares: the libraries set up as the program's start-up
// does (our ITK factories, VTK and ITK warnings off), and a scratch folder of
// its own per process for the files an input is written to.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvfuzz {

// Once per process: registers the ITK factories, silences the libraries and sets
// the machine's memory to kMemoryBytes, the fuzzer's own limit: every volume our
// budget lets through then fits, and an out-of-memory report is a real fault.
inline constexpr std::int64_t kMemoryBytes = std::int64_t(2) << 30;
void initLibraries();

// <TMPDIR>/qv-fuzz-<pid>, created on first use and removed at exit.
const std::string &scratchDir();

// Writes the bytes to scratchDir()/name and returns the full path.
std::string writeScratch(const std::string &name, const std::uint8_t *data, std::size_t size);

// Removes every file of the scratch folder (libFuzzer runs millions of inputs).
void clearScratch();

// Splits an input at the first data-file marker: the part before it is the header
// file, the part after the detached data file. Without a marker the data part is
// empty and `hasData` false.
struct Split
{
    const std::uint8_t *header;
    std::size_t headerSize;
    const std::uint8_t *data;
    std::size_t dataSize;
    bool hasData;
};
inline constexpr char kDataMarker[] = "\n--qv-data-file--\n";
Split splitAtDataMarker(const std::uint8_t *data, std::size_t size);

// The suffixes a volume input is read as. Header formats with a detached data
// file take the part before the data marker as the header and the part after it
// as `dataFile` (volume.raw, or volume.img for .hdr).
struct VolumeSuffix
{
    const char *ext;
    const char *dataFile; // null: one file holds the whole input
};
inline constexpr VolumeSuffix kVolumeSuffixes[] = {
    {".mha", nullptr},      {".mhd", "volume.raw"}, {".nrrd", nullptr}, {".nhdr", "volume.raw"},
    {".hdr", "volume.img"}, {".vti", nullptr},      {".gipl", nullptr}, {".lsm", nullptr},
};

// Clears the scratch folder and writes the input there as volume<ext> (with its
// data file where the suffix has one); the path of the file to read.
std::string writeVolumeScratch(const VolumeSuffix &suffix, const std::uint8_t *data, std::size_t size);

// Ends the process with a message: a target's own invariant was broken (the
// fuzzer reports it as a crash with the input that did it).
[[noreturn]] void broken(const char *what);

// Makes broken() end the process with _exit(code) instead of an abort: a replay
// that runs each input in a child tells the target's own fault from a library's.
void setBrokenExitCode(int code);

} // namespace qvfuzz
