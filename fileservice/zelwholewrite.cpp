#include "fileservice/zelwholewrite.h"

#include "data/zelfilecheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace TVX {

namespace {

constexpr char kPrefix[] = ".qv-export-";
constexpr char kBackups[] = ".qv-old";

std::string stagingPrefix(pid_t pid)
{
    return std::string(kPrefix) + std::to_string(long(pid)) + "-";
}

std::function<int(const char *, const char *)> &renameSeam()
{
    static std::function<int(const char *, const char *)> seam;
    return seam;
}

void removeTree(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Removes the staging folder on every way out unless released.
struct Staging
{
    std::string path;
    ~Staging()
    {
        if (!path.empty())
            removeTree(path);
    }
};

// Names in the staging folder; false, with `odd` set, when the writer left
// anything but regular files (a folder, a link).
bool listFiles(const std::string &folder, std::vector<std::string> &files, std::string &odd)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        odd = zelWriteErrorText(errno);
        return false;
    }
    bool plain = true;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            odd = "the writer made " + name + ", which is not a plain file";
            plain = false;
            continue;
        }
        files.push_back(path);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    return plain;
}

// What the disk or the limits say about a failed write, or "" when they explain
// nothing: the writers keep errno to themselves and remove what they cut.
std::string limitReason(const std::string &folder, const std::vector<std::string> &files, std::int64_t expectedBytes)
{
    constexpr std::int64_t nearlyFull = std::int64_t(1) << 20;
    struct statvfs fs;
    if (::statvfs(folder.c_str(), &fs) == 0) {
        const std::int64_t free = std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
        if (free < std::max(nearlyFull, expectedBytes) || (fs.f_files > 0 && fs.f_favail == 0))
            return zelWriteErrorText(ENOSPC);
    }
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::int64_t cap = std::int64_t(limit.rlim_cur);
        bool reached = cap < expectedBytes;
        for (const std::string &file : files)
            reached = reached || zelRegularFileSize(file) >= cap;
        if (reached)
            return zelWriteErrorText(EFBIG);
    }
    return {};
}

bool syncPath(const std::string &path, int flags, std::string &reason)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        reason = zelWriteErrorText(errno);
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        reason = zelWriteErrorText(error);
    return synced;
}

// One staged file on its way into the target folder.
struct Move
{
    std::string staged, target, backup;
    bool hadOld = false;
    bool movedAside = false; // the old file itself sits at `backup` (no hard links here)
    bool placed = false;
};

// Puts every target back as it was before the renames.
void rollBack(std::vector<Move> &moves)
{
    for (Move &m : moves) {
        if (m.placed || m.movedAside) {
            if (m.hadOld)
                ::rename(m.backup.c_str(), m.target.c_str());
            else
                ::unlink(m.target.c_str());
        }
        m.placed = false;
        m.movedAside = false;
    }
}

// Keeps a hard link to each old file (or, where the disk has none, moves it
// aside) so that a rename failing part-way can put every old file back.
bool keepOldFiles(std::vector<Move> &moves, const std::string &backups, std::string &reason)
{
    if (::mkdir(backups.c_str(), 0700) != 0) {
        reason = zelWriteErrorText(errno);
        return false;
    }
    for (Move &m : moves) {
        struct stat st;
        if (::lstat(m.target.c_str(), &st) != 0) {
            if (errno == ENOENT)
                continue;
            reason = zelWriteErrorText(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            reason = "a folder has the name " + zelFileNameOf(m.target);
            return false;
        }
        m.hadOld = true;
        m.backup = backups + "/" + zelFileNameOf(m.target);
        if (::link(m.target.c_str(), m.backup.c_str()) == 0)
            continue;
        if (::rename(m.target.c_str(), m.backup.c_str()) != 0) {
            reason = zelWriteErrorText(errno);
            return false;
        }
        m.movedAside = true;
    }
    return true;
}

} // namespace

std::string zelWriteErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "there is not enough space on the disk";
    case EFBIG: return "the file is larger than the file-size limit";
    case EACCES:
    case EPERM: return "there is no permission to write to the folder";
    case EROFS: return "the disk is read-only";
    case ENOENT:
    case ENOTDIR: return "the folder does not exist";
    case EIO: return "the disk reported an input/output error";
    case ENAMETOOLONG: return "the file name is too long";
    case EISDIR: return "a folder has the file's name";
    default: break;
    }
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

bool zelWriteWhole(const std::string &target, const std::function<bool(const std::string &stagedTarget)> &write,
                   const std::function<bool(const std::vector<std::string> &stagedFiles, std::string &why)> &check,
                   std::string &reason, std::int64_t expectedBytes)
{
    reason.clear();
    const std::string folder = zelFolderOf(target);
    const std::string name = zelFileNameOf(target);
    if (name.empty() || name == "." || name == "..") {
        reason = "the file name is empty";
        return false;
    }
    std::string pattern = folder + "/" + stagingPrefix(::getpid()) + "XXXXXX";
    if (!::mkdtemp(&pattern[0])) {
        reason = zelWriteErrorText(errno);
        return false;
    }
    Staging staging{pattern};
    const std::string staged = staging.path + "/" + name;

    bool written = false;
    std::string writerFault;
    try {
        written = write && write(staged);
    } catch (const std::exception &e) {
        writerFault = std::string("the writer stopped: ") + e.what();
    } catch (...) {
        writerFault = "the writer stopped";
    }
    std::vector<std::string> files;
    std::string odd;
    const bool plain = listFiles(staging.path, files, odd);
    if (!written) {
        reason = limitReason(staging.path, files, expectedBytes);
        if (reason.empty())
            reason = writerFault.empty() ? "the writer reported a failure" : writerFault;
        return false;
    }
    if (!plain || files.empty()) {
        reason = plain ? "the writer made no file" : odd;
        return false;
    }

    std::string why;
    bool whole = false;
    try {
        whole = check && check(files, why);
    } catch (const std::exception &e) {
        why = std::string("the check stopped: ") + e.what();
    } catch (...) {
        why = "the check stopped";
    }
    if (!whole) {
        reason = limitReason(staging.path, files, expectedBytes);
        if (reason.empty())
            reason = why.empty() ? "the written files are incomplete" : why;
        return false;
    }

    for (const std::string &file : files)
        if (!syncPath(file, O_RDONLY, reason))
            return false;

    std::vector<Move> moves;
    for (const std::string &file : files)
        moves.push_back(Move{file, folder + "/" + zelFileNameOf(file), {}, false, false, false});
    if (!keepOldFiles(moves, staging.path + "/" + kBackups, reason)) {
        rollBack(moves);
        return false;
    }
    const auto &seam = renameSeam();
    for (Move &m : moves) {
        if ((seam ? seam(m.staged.c_str(), m.target.c_str()) : ::rename(m.staged.c_str(), m.target.c_str())) != 0) {
            reason = zelWriteErrorText(errno);
            rollBack(moves);
            return false;
        }
        m.placed = true;
        m.movedAside = false;
    }
    if (!syncPath(folder, O_RDONLY | O_DIRECTORY, reason)) {
        rollBack(moves);
        return false;
    }
    return true;
}

void zelSetWholeWriteRename(std::function<int(const char *from, const char *to)> rename)
{
    renameSeam() = std::move(rename);
}

int zelRemoveStagingFolders(const std::string &target, pid_t pid)
{
    const std::string folder = zelFolderOf(target);
    const std::string prefix = stagingPrefix(pid);
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    std::vector<std::string> found;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st;
        if (name.compare(0, prefix.size(), prefix) == 0 && name.size() == prefix.size() + 6
            && ::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            found.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    for (const std::string &path : found)
        removeTree(path);
    return int(found.size());
}

} // namespace TVX
