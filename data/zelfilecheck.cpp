/*
 * Splits paths as plain text, asks stat about files, and guards the replacement of one output
 * file. A zelWriteTarget must exist before its writer runs: the constructor renames an existing
 * file aside or, failing that, records its size, time and inode. check() then judges what the path
 * holds, and commit() or abandon() settles the outcome once, after which m_done turns later calls
 * into no-ops or failures.
 */
#include "data/zelfilecheck.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace TVX {

std::string zelFolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/a" has its slash at 0, where substr would give an empty string instead of the root.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string zelFileNameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string zelLastExtension(const std::string &path)
{
    // Cutting the folder off first keeps its dots out: "/a.b/c" gives "", "/a/x.nii.gz" gives
    // ".gz".
    const std::string name = zelFileNameOf(path);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string zelNameBeforeFirstDot(const std::string &path)
{
    const std::string name = zelFileNameOf(path);
    return name.substr(0, name.find('.'));
}

std::string zelAsciiLower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::int64_t zelRegularFileSize(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return std::int64_t(st.st_size);
}

bool zelIsDirectory(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

zelWriteTarget::zelWriteTarget(std::string path) : m_path(std::move(path))
{
    struct stat st;
    // On this return m_backup is empty and m_statFallback false, which abandon() takes to mean
    // that the path was free.
    if (::lstat(m_path.c_str(), &st) != 0)
        return;
    static std::atomic<int> counter{0};
    // Process id and counter keep concurrent targets apart; the backup stays in the same folder,
    // so the rename needs no copy.
    const std::string backup = m_path + ".zelprev-" + std::to_string(::getpid()) + "-"
        + std::to_string(counter++);
    if (S_ISREG(st.st_mode) && ::rename(m_path.c_str(), backup.c_str()) == 0) {
        m_backup = backup;
        return;
    }
    // Could not move it aside (no folder rights, not a plain file): compare instead.
    m_statFallback = true;
    m_oldSize = std::int64_t(st.st_size);
    m_oldMtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m_oldInode = std::uint64_t(st.st_ino);
}

zelWriteTarget::~zelWriteTarget()
{
    // Covers an early return or exception before commit().
    if (!m_done)
        abandon();
}

bool zelWriteTarget::check(std::int64_t minSize, bool exact) const
{
    if (m_done)
        return false;
    // A minimum of 0 becomes 1, so an empty file never passes.
    minSize = std::max<std::int64_t>(minSize, 1);
    struct stat st;
    bool ok = ::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (ok)
        ok = exact ? std::int64_t(st.st_size) == minSize : std::int64_t(st.st_size) >= minSize;
    if (ok && m_statFallback) {
        const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        // One difference is enough: a same-size rewrite in place shows by its new modification
        // time.
        ok = mtime != m_oldMtimeNs || std::int64_t(st.st_size) != m_oldSize
            || std::uint64_t(st.st_ino) != m_oldInode;
    }
    return ok;
}

void zelWriteTarget::commit()
{
    if (m_done)
        return;
    if (!m_backup.empty())
        ::unlink(m_backup.c_str());
    m_done = true;
}

bool zelWriteTarget::verify(std::int64_t minSize, bool exact)
{
    if (!check(minSize, exact)) {
        abandon();
        return false;
    }
    commit();
    return true;
}

void zelWriteTarget::abandon()
{
    if (m_done)
        return;
    m_done = true;
    // The rename replaces a partial new file in one step, so nothing is unlinked first.
    if (!m_backup.empty()) {
        ::rename(m_backup.c_str(), m_path.c_str());
        return;
    }
    // Under the fallback the path may still hold the old file, so it is not deleted.
    if (!m_statFallback) {
        // Nothing was there before: drop whatever the failed write left behind.
        struct stat st;
        if (::lstat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(m_path.c_str());
    }
}

} // namespace TVX
