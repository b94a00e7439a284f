/*
 * Puts each fuzz input on disk as files in a scratch folder of the process's own, and stops the
 * process when a target finds a broken rule. A target clears the folder, writes the input whole or
 * split at the data marker, and hands the path to a reader. The library setup and the folder are
 * made on first use and last for the whole process, so later inputs pay only for clearing and
 * writing.
 */
#include "fuzzsupport.h"

#include "data/zelitkfactories.h"
#include "data/zellibrarywarnings.h"
#include "platform/zelmemory.h"

#include <itkMultiThreaderBase.h>
#include <vtkObject.h>
#include <vtkSMPTools.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace qvfuzz {

void initLibraries()
{
    static const bool done = [] {
        setlocale(LC_NUMERIC, "C");
        TVX::registerItkFactories();
        vtkObject::GlobalWarningDisplayOff();
        TVX::silenceItkWarnings();
        TVX::setPhysicalMemoryBytesOverride(kMemoryBytes);
        // One job runs on one core: worker threads of its own would only contend
        // with the other jobs (and with each other over the page tables).
        vtkSMPTools::Initialize(1);
        itk::MultiThreaderBase::SetGlobalMaximumNumberOfThreads(1);
        itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(1);
        return true;
    }();
    (void)done;
}

namespace {

// Runs as an exit handler, where a thrown exception would terminate the process, so errors go to
// ec and are dropped.
void removeScratch()
{
    std::error_code ec;
    std::filesystem::remove_all(scratchDir(), ec);
}

} // namespace

const std::string &scratchDir()
{
    // Never destroyed: the exit handler that removes the folder runs after statics.
    static const std::string &dir = *[] {
        const char *tmp = std::getenv("TMPDIR");
        std::string base = tmp && *tmp ? tmp : "/tmp";
        std::string path = base + "/qv-fuzz-" + std::to_string(::getpid());
        std::error_code ec;
        // A process with the same id may have left files here. Only the creation's result counts,
        // as it overwrites ec.
        std::filesystem::remove_all(path, ec);
        std::filesystem::create_directories(path, ec);
        if (ec)
            broken("cannot create the scratch folder");
        std::atexit(removeScratch);
        return new std::string(path);
    }();
    return dir;
}

// A folder within name must already exist, since the stream creates none. Size 0 gives an empty
// file.
std::string writeScratch(const std::string &name, const std::uint8_t *data, std::size_t size)
{
    const std::string path = scratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (size)
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    if (!out)
        broken("cannot write a scratch file");
    return path;
}

// Keeps the folder itself, because scratchDir() creates it only once.
void clearScratch()
{
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(scratchDir(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

Split splitAtDataMarker(const std::uint8_t *data, std::size_t size)
{
    const std::size_t markerSize = sizeof kDataMarker - 1;
    const void *found = size >= markerSize ? ::memmem(data, size, kDataMarker, markerSize) : nullptr;
    if (!found)
        return {data, size, data + size, 0, false};
    // With a 4-byte marker at offset 3 of 10 bytes, the header is bytes 0-2 and the data bytes
    // 7-9. Both point into the input.
    const std::size_t at = std::size_t(static_cast<const std::uint8_t *>(found) - data);
    return {data, at, data + at + markerSize, size - at - markerSize, true};
}

std::string writeVolumeScratch(const VolumeSuffix &suffix, const std::uint8_t *data, std::size_t size)
{
    clearScratch();
    const std::string name = std::string("volume") + suffix.ext;
    if (!suffix.dataFile)
        return writeScratch(name, data, size);
    const Split split = splitAtDataMarker(data, size);
    const std::string path = writeScratch(name, split.header, split.headerSize);
    // A marker at the very end still writes an empty data file; no marker writes none.
    if (split.hasData)
        writeScratch(suffix.dataFile, split.data, split.dataSize);
    return path;
}

namespace {
int brokenExitCode = 0;
} // namespace

void setBrokenExitCode(int code)
{
    brokenExitCode = code;
}

void broken(const char *what)
{
    std::fprintf(stderr, "fuzz target invariant broken: %s\n", what);
    // Neither way out runs exit handlers, so the scratch folder stays behind.
    if (brokenExitCode != 0)
        ::_exit(brokenExitCode);
    std::abort();
}

} // namespace qvfuzz
