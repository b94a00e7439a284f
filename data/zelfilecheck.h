#pragma once
// Helpers for judging file reads and writes by the files themselves: several
// writers report success without writing, and several readers accept short data.
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

namespace TVX {

// Folder part of a "/"-separated path ("." when there is none).
std::string zelFolderOf(const std::string &path);
// Text after the last "/".
std::string zelFileNameOf(const std::string &path);
// The file name's text from its last dot on, dot included, or "".
std::string zelLastExtension(const std::string &path);
// The file name's text before its first dot.
std::string zelNameBeforeFirstDot(const std::string &path);
std::string zelAsciiLower(std::string text);

// Size of a regular file, or -1.
std::int64_t zelRegularFileSize(const std::string &path);
bool zelIsDirectory(const std::string &path);

// "Written by this call" for one target: a file already at the path is moved aside
// first and put back unless verify() succeeds, so neither a stale file can pass for
// a new one nor a failed write destroy the old one.
class zelWriteTarget
{
public:
    explicit zelWriteTarget(std::string path);
    ~zelWriteTarget();

    // True when the path now holds a regular file of at least minSize bytes (exactly
    // that many when `exact`) written after the constructor. Drops the backup on
    // success, restores it on failure.
    bool verify(std::int64_t minSize = 1, bool exact = false);
    // The test of verify() alone, for writes of several files that succeed or
    // fail together (commit() or abandon() each afterwards).
    bool check(std::int64_t minSize = 1, bool exact = false) const;
    void commit();
    // Gives up: removes what the failed write left and restores the old file.
    void abandon();
    const std::string &path() const { return m_path; }

private:
    zelWriteTarget(const zelWriteTarget &) = delete;
    zelWriteTarget &operator=(const zelWriteTarget &) = delete;

    std::string m_path;
    std::string m_backup; // empty when nothing was moved aside
    bool m_statFallback = false;
    std::int64_t m_oldSize = -1;
    std::int64_t m_oldMtimeNs = 0;
    std::uint64_t m_oldInode = 0;
    bool m_done = false;
};

// Runs a writer that can't report a failed open: the target is moved aside first
// so only a file of this call passes, and an old file survives a failed write.
template <class Run>
bool zelWriteVerified(const std::string &path, Run run)
{
    zelWriteTarget target(path);
    try {
        if (!run())
            return false;
    } catch (const std::exception &e) {
        std::cerr << "Exception in exporting " << path << ": " << e.what() << std::endl;
        return false;
    }
    return target.verify();
}

} // namespace TVX
