/*
 * Writes exports so that the target files change only once the new ones are complete.
 * zelWriteWhole makes a staging folder inside the target folder, lets the caller's writer fill it,
 * has the caller's check judge the result, syncs it and passes the names to zelCommitStaged. The
 * commit journals the new files, keeps the old ones aside, renames the new ones into place and
 * rolls back when a step fails. The staging folder's name carries the process id, so a later call
 * can find what an ended process left and undo it from the disk. The rename, link and step hooks
 * are process-wide statics.
 */
#include "fileservice/zelwholewrite.h"

#include "data/zelfilecheck.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace TVX {

namespace {

// A staging folder: the writer's files in kFiles, the service's journal and the
// old files it set aside beside them, where the writer has no right to write.
constexpr char kPrefix[] = ".qv-export-";
constexpr char kFiles[] = "new";
constexpr char kOld[] = ".qv-old";
constexpr char kJournal[] = ".qv-commit";

// What one recovery reads of a journal at most: a three-stack export of the
// largest volume has 3 x 99999 + 1 names.
constexpr std::size_t kJournalLines = 400000;
// A longer line ends the reading of the journal; the entries before it still count.
constexpr std::size_t kJournalLineBytes = 4096;
// Staging folders one recovery takes on; the rest wait for the next.
constexpr int kFoldersPerRecovery = 64;

// foldersOf parses this form back, so the two must agree: pid 4242 gives ".qv-export-4242-", to
// which mkdtemp adds six characters.
std::string stagingPrefix(pid_t pid)
{
    return std::string(kPrefix) + std::to_string(long(pid)) + "-";
}

using FileOp = std::function<int(const char *, const char *)>;

// Empty means the real ::rename. Only placeAll goes through it; rollBack calls ::rename directly,
// so a replacement that fails does not also block the way back.
FileOp &renameSeam()
{
    static FileOp seam;
    return seam;
}

// A replacement that returns non-zero sends keepOldFiles down its rename path, as on a disk
// without hard links.
FileOp &linkSeam()
{
    static FileOp seam;
    return seam;
}

std::function<void(const char *, int)> &stepHook()
{
    static std::function<void(const char *, int)> hook;
    return hook;
}

// Runs the hook in the middle of the work, so the disk then holds what a kill at that point would
// leave. One export reports "written", "checked", "synced", "journal", "setaside", "rename" and
// "committed" in that order; the count rises with each file of a step.
void step(const char *what, int count)
{
    if (stepHook())
        stepHook()(what, count);
}

// Errors are dropped: what stays behind keeps its name, and a recovery can take it on once this
// process has ended.
void removeTree(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Accepts a single path component, so a name from a journal cannot lead out of the folder it is
// joined to. A newline is refused because the journal holds one entry a line.
bool plainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\n') == std::string::npos && name.find('\0') == std::string::npos;
}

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
            // The loop goes on after an odd entry, so `files` still gets the regular ones, whose
            // sizes limitReason needs; `odd` keeps the last one met.
            continue;
        }
        files.push_back(path);
    }
    ::closedir(dir);
    // readdir gives no fixed order; sorting makes the check, the syncs and the returned names
    // follow the same one each time.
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
        // Less than 1 MiB free counts as full even when few bytes were expected; with 5 MiB
        // expected, 3 MiB free counts too. Some file systems report no inode totals (f_files is
        // 0), and there a zero f_favail says nothing.
        if (free < std::max(nearlyFull, expectedBytes) || (fs.f_files > 0 && fs.f_favail == 0))
            return zelWriteErrorText(ENOSPC);
    }
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::int64_t cap = std::int64_t(limit.rlim_cur);
        // An export of exactly the limit still fits, hence the strict comparison. A staged file
        // that has reached the limit may have been cut there: with a limit of 1000000, a file of
        // 1000000 bytes counts as reached.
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
    // fsync works on the file, not just on this descriptor, so it also flushes what the writer
    // wrote through its own. errno is copied before the close, which may change it.
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        reason = zelWriteErrorText(error);
    return synced;
}

// Syncing a folder makes its entries last: the journal's name before the old files are touched,
// and the renamed targets before the staging folder goes.
bool syncFolder(const std::string &folder, std::string &reason)
{
    return syncPath(folder, O_RDONLY | O_DIRECTORY, reason);
}

// One staged file: its name and the identity the journal records. Beside device
// and inode, the size and modification time (a rename keeps both): a file the user
// makes at that name after a kill may be given the freed inode again.
struct Staged
{
    std::string name;
    unsigned long long device = 0, inode = 0, size = 0, seconds = 0, nanoseconds = 0;

    static Staged of(const std::string &name, const struct stat &st)
    {
        return Staged{name,
                      (unsigned long long)st.st_dev,
                      (unsigned long long)st.st_ino,
                      (unsigned long long)st.st_size,
                      (unsigned long long)st.st_mtim.tv_sec,
                      (unsigned long long)st.st_mtim.tv_nsec};
    }
    // The name is left out, and so is the change time, which a rename may update: a placed file
    // would then no longer match its journal entry.
    bool sameFile(const Staged &other) const
    {
        return device == other.device && inode == other.inode && size == other.size && seconds == other.seconds
            && nanoseconds == other.nanoseconds;
    }
};

// The staged files are exactly `names`, each a regular file with one link (so
// no file elsewhere can be renamed into the target folder through it).
bool listStaged(const std::string &files, const std::vector<std::string> &names, std::vector<Staged> &staged,
                std::string &reason)
{
    if (names.empty()) {
        reason = "the export makes no file of that name";
        return false;
    }
    // The set merges duplicate names and sorts them, so the journal, the setting aside and the
    // renames all run in name order.
    const std::set<std::string> wanted(names.begin(), names.end());
    std::set<std::string> seen;
    DIR *dir = ::opendir(files.c_str());
    if (!dir) {
        reason = zelWriteErrorText(errno);
        return false;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!wanted.count(name)) {
            reason = "the writer made an unexpected file " + name;
            break;
        }
        seen.insert(name);
    }
    ::closedir(dir);
    // `reason` doubles as the failure flag of the loop above, so the caller must pass it in empty,
    // as zelCommitStaged does.
    if (!reason.empty())
        return false;
    for (const std::string &name : wanted) {
        struct stat st;
        if (!plainName(name)) {
            reason = "the file name " + name + " cannot be written";
            return false;
        }
        // lstat looks at the entry itself, so a symbolic link is not followed and fails the
        // regular-file test below.
        if (!seen.count(name) || ::lstat((files + "/" + name).c_str(), &st) != 0) {
            reason = "the file " + name + " was not written";
            return false;
        }
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
            reason = "the writer made " + name + ", which is not a plain file";
            return false;
        }
        staged.push_back(Staged::of(name, st));
    }
    return true;
}

bool writeAll(int fd, const std::string &bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure, or the loop could spin for ever. errno need not
        // be set then, which is why writeJournal falls back to EIO.
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// "<device> <inode> <size> <seconds> <nanoseconds> <name>" a line, synced before
// any old file is touched.
bool writeJournal(const std::string &staging, const std::vector<Staged> &staged, std::string &reason)
{
    std::string text;
    for (const Staged &s : staged)
        text += std::to_string(s.device) + " " + std::to_string(s.inode) + " " + std::to_string(s.size) + " "
            + std::to_string(s.seconds) + " " + std::to_string(s.nanoseconds) + " " + s.name + "\n";
    const std::string path = staging + "/" + kJournal;
    // O_EXCL makes a second commit in the same staging folder fail instead of overwriting the
    // journal that a rollback would need.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = zelWriteErrorText(errno);
        return false;
    }
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    const int error = errno;
    // The close stands on the left of && so that it also runs after a failed write.
    written = ::close(fd) == 0 && written;
    if (!written)
        reason = zelWriteErrorText(error ? error : EIO);
    return written && syncFolder(staging, reason);
}

std::vector<Staged> readJournal(const std::string &staging)
{
    std::vector<Staged> entries;
    const std::string path = staging + "/" + kJournal;
    struct stat st;
    // Without a journal the list is empty, which tells rollBack that no target is known to hold a
    // new file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (entries.size() < kJournalLines && std::getline(in, line)) {
        if (line.size() > kJournalLineBytes)
            break;
        Staged entry;
        int nameAt = 0;
        // %n stores where the name starts and is not counted in the result, hence 5. For "66306
        // 1835 4096 1700000000 250 a.obj" nameAt is 31 and the rest is "a.obj"; the name comes
        // last so that it may contain spaces. A line that does not parse is skipped, not fatal.
        if (std::sscanf(line.c_str(), "%llu %llu %llu %llu %llu %n", &entry.device, &entry.inode, &entry.size,
                        &entry.seconds, &entry.nanoseconds, &nameAt)
                != 5
            || nameAt <= 0)
            continue;
        entry.name = line.substr(std::size_t(nameAt));
        if (plainName(entry.name))
            entries.push_back(entry);
    }
    return entries;
}

// Tells three cases apart: there (true), surely not there (`missing`), and unknown, when lstat
// failed for another reason. rollBack must not take unknown for absent, or it could delete a new
// file whose old one still exists.
bool present(const std::string &path, struct stat &st, bool &missing)
{
    missing = false;
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    missing = errno == ENOENT;
    return false;
}

// Puts the folder's targets back as they were before the commit in `staging`
// began, then removes `staging`; false (the folder kept) when an old file could
// not be put back.
bool rollBack(const std::string &staging, const std::string &folder)
{
    // Works from whatever stage the commit reached, going only by what is on disk. When it returns
    // false the staging folder stays, and a later recovery can run the same steps again.
    const std::string old = staging + "/" + kOld;
    bool whole = true;
    // A target that holds its new file: the old one back over it, or none.
    for (const Staged &entry : readJournal(staging)) {
        const std::string target = folder + "/" + entry.name, aside = old + "/" + entry.name;
        struct stat st, kept;
        bool missing = false, noOld = false;
        if (!present(target, st, missing)) {
            // A missing target is no failure here; the second pass below gives it its old file if
            // one was set aside.
            whole = whole && missing;
            continue;
        }
        // Not the journaled file: either the old one, not yet replaced, or one made there since.
        // Both stay as they are.
        if (!entry.sameFile(Staged::of(entry.name, st)))
            continue;
        // The set-aside file replaces the new one in a single rename. If none was kept, the target
        // did not exist before the commit, so the new file is removed; finding it already gone
        // counts as done.
        if (present(aside, kept, noOld) && !S_ISDIR(kept.st_mode))
            whole = ::rename(aside.c_str(), target.c_str()) == 0 && whole;
        else if (noOld)
            whole = (::unlink(target.c_str()) == 0 || errno == ENOENT) && whole;
        else
            whole = false; // an old file that cannot be told: the folder stays
    }
    // A target that is missing gets its set-aside file back, journaled or not (a
    // staging folder of an older version holds old files without a journal).
    if (DIR *dir = ::opendir(old.c_str())) {
        // The names are collected first because the renames below take entries out of this same
        // folder.
        std::vector<std::string> names;
        while (const dirent *entry = ::readdir(dir))
            if (plainName(entry->d_name))
                names.push_back(entry->d_name);
        ::closedir(dir);
        for (const std::string &name : names) {
            const std::string target = folder + "/" + name, aside = old + "/" + name;
            struct stat st;
            bool missing = false;
            if (present(target, st, missing))
                continue;
            // The rename is tried only when the target is surely missing, so a file that could not
            // be looked at is not overwritten; that case keeps the staging folder.
            whole = missing && ::rename(aside.c_str(), target.c_str()) == 0 && whole;
        }
    }
    if (whole)
        removeTree(staging);
    return whole;
}

// Keeps a hard link to each old file (or, where the disk has none, moves it
// aside) so that a rename failing part-way, or a kill, can put every old file back.
bool keepOldFiles(const std::string &staging, const std::string &folder, const std::vector<Staged> &staged,
                  std::string &reason)
{
    const std::string old = staging + "/" + kOld;
    if (::mkdir(old.c_str(), 0700) != 0) {
        reason = zelWriteErrorText(errno);
        return false;
    }
    int count = 0;
    for (const Staged &s : staged) {
        const std::string target = folder + "/" + s.name, aside = old + "/" + s.name;
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            // Nothing is set aside for a new name. That gap is the sign by which rollBack knows to
            // remove the target instead of restoring it.
            if (errno == ENOENT)
                continue;
            reason = zelWriteErrorText(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            reason = "a folder has the name " + s.name;
            return false;
        }
        // With a hard link the old file stays under its own name until the new one replaces it.
        // After the fallback rename the target is missing until placeAll reaches it, which is why
        // rollBack has its second pass.
        const auto &link = linkSeam();
        if ((link ? link(target.c_str(), aside.c_str()) : ::link(target.c_str(), aside.c_str())) != 0
            && ::rename(target.c_str(), aside.c_str()) != 0) {
            reason = zelWriteErrorText(errno);
            return false;
        }
        step("setaside", ++count);
    }
    return true;
}

bool placeAll(const std::string &staging, const std::string &folder, const std::vector<Staged> &staged,
              std::string &reason)
{
    // Staging folder and targets share one parent, so a plain rename can replace each target in
    // one step. The set as a whole is not one step: between two renames a reader sees new files
    // beside old ones.
    const auto &seam = renameSeam();
    int count = 0;
    for (const Staged &s : staged) {
        const std::string from = zelStagedFilesFolder(staging) + "/" + s.name, to = folder + "/" + s.name;
        if ((seam ? seam(from.c_str(), to.c_str()) : ::rename(from.c_str(), to.c_str())) != 0) {
            reason = zelWriteErrorText(errno);
            return false;
        }
        step("rename", ++count);
    }
    return true;
}

bool runningProcess(pid_t pid)
{
    // Signal 0 only tests for existence. A failure other than ESRCH, such as EPERM for another
    // user's process, still means that it runs. Zero and negative ids would address process
    // groups.
    return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

// The names of the folders "<prefix><pid>-XXXXXX" in `parent`, of this user,
// whose pid `take` accepts.
std::vector<std::string> foldersOf(const std::string &parent, const std::string &prefix,
                                   const std::function<bool(pid_t)> &take)
{
    std::vector<std::string> found;
    DIR *dir = ::opendir(parent.c_str());
    if (!dir)
        return found;
    const std::size_t from = prefix.size();
    while (const dirent *entry = ::readdir(dir)) {
        if (int(found.size()) >= kFoldersPerRecovery)
            break;
        const std::string name = entry->d_name;
        const std::size_t dash = name.find_first_not_of("0123456789", from);
        // For ".qv-export-4242-Ab3xYz" `from` is 11, `dash` 15 and the size 22, which is dash + 7.
        // At most nine digits are taken, so stol cannot overflow and the value fits pid_t.
        if (name.compare(0, from, prefix) != 0 || dash == std::string::npos || dash == from || dash > from + 9
            || name[dash] != '-' || name.size() != dash + 7)
            continue;
        struct stat st;
        // lstat keeps out a symbolic link to a folder, and the owner test leaves other users'
        // staging folders alone.
        if (::lstat((parent + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (take(pid_t(std::stol(name.substr(from, dash - from)))))
            found.push_back(name);
    }
    ::closedir(dir);
    return found;
}

int recoverAll(const std::string &folder, const std::vector<std::string> &stagings)
{
    int removed = 0;
    // Counts the folders rolled back in full; one that fails is kept and does not stop the rest.
    for (const std::string &staging : stagings)
        removed += rollBack(folder + "/" + staging, folder) ? 1 : 0;
    return removed;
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
    // The text follows "Couldn't write <name>: ", so a leading capital is lowered: "Bad file
    // descriptor" becomes "bad file descriptor".
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

std::string zelWriteFailureLine(const std::string &target, const std::string &reason)
{
    return "Couldn't write " + zelFileNameOf(target) + ": " + reason;
}

std::string zelStagedFilesFolder(const std::string &staging)
{
    return staging + "/" + kFiles;
}

bool zelMakeStagingFolder(const std::string &folder, std::string &staging, std::string &reason)
{
    // Leftovers of ended processes go first, so old files they had moved aside are back in place
    // before this export begins.
    zelRecoverFolder(folder);
    std::string pattern = folder + "/" + stagingPrefix(::getpid()) + "XXXXXX";
    if (!::mkdtemp(&pattern[0])) {
        reason = zelWriteErrorText(errno);
        return false;
    }
    if (::mkdir(zelStagedFilesFolder(pattern).c_str(), 0700) != 0) {
        reason = zelWriteErrorText(errno);
        removeTree(pattern);
        return false;
    }
    // Set only on success; after a failure the caller's string is unchanged.
    staging = pattern;
    return true;
}

// Restores nothing, so it fits only before zelCommitStaged has begun: after that the folder may
// hold the only copy of an old file.
void zelRemoveStagingFolder(const std::string &staging)
{
    if (!staging.empty())
        removeTree(staging);
}

// Works in `filesFolder` alone and touches no target. It leaves the folder in place on failure
// too, so removing it is the caller's part.
bool zelWriteStaged(const std::string &filesFolder, const std::string &target,
                    const std::function<bool(const std::string &stagedTarget)> &write,
                    const std::function<bool(const std::vector<std::string> &stagedFiles, std::string &why)> &check,
                    std::string &reason, std::int64_t expectedBytes, std::vector<std::string> *names)
{
    reason.clear();
    const std::string name = zelFileNameOf(target);
    if (name.empty() || name == "." || name == "..") {
        reason = "the file name is empty";
        return false;
    }
    bool written = false;
    std::string writerFault;
    try {
        // The writer gets the target's own file name inside the staging folder, and a file it
        // makes there keeps that name when committed. A null `write` counts as a failure, and an
        // exception becomes the reason.
        written = write && write(filesFolder + "/" + name);
    } catch (const std::exception &e) {
        writerFault = std::string("the writer stopped: ") + e.what();
    } catch (...) {
        writerFault = "the writer stopped";
    }
    step("written", 1);
    std::vector<std::string> files;
    std::string odd;
    // Listed even when the writer failed, because limitReason compares the sizes of what it left
    // with the limit.
    const bool plain = listFiles(filesFolder, files, odd);
    if (!written) {
        reason = limitReason(filesFolder, files, expectedBytes);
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
        // A null `check` counts as not whole, so nothing unchecked gets through.
        whole = check && check(files, why);
    } catch (const std::exception &e) {
        why = std::string("the check stopped: ") + e.what();
    } catch (...) {
        why = "the check stopped";
    }
    if (!whole) {
        reason = limitReason(filesFolder, files, expectedBytes);
        if (reason.empty())
            reason = why.empty() ? "the written files are incomplete" : why;
        return false;
    }
    step("checked", 1);

    int synced = 0;
    // The contents must reach the disk before the commit renames them; otherwise a power loss
    // could leave a target name on a file whose data never arrived.
    for (const std::string &file : files) {
        if (!syncPath(file, O_RDONLY, reason))
            return false;
        step("synced", ++synced);
    }
    if (names) {
        names->clear();
        for (const std::string &file : files)
            names->push_back(zelFileNameOf(file));
    }
    return true;
}

// Takes over the staging folder: the caller need not remove it after success or failure. It stays
// only when a removal or a rollback could not finish, for a later recovery to take on.
bool zelCommitStaged(const std::string &staging, const std::string &folder, const std::vector<std::string> &names,
                     std::string &reason)
{
    reason.clear();
    std::vector<Staged> staged;
    if (!listStaged(zelStagedFilesFolder(staging), names, staged, reason) || !writeJournal(staging, staged, reason)) {
        // No old file has been touched yet.
        removeTree(staging);
        return false;
    }
    step("journal", 1);
    // The order matters: every old file is kept before the first target is replaced, and the
    // target folder is synced before the old files are dropped. A failure in any of the three
    // undoes them all.
    if (!keepOldFiles(staging, folder, staged, reason) || !placeAll(staging, folder, staged, reason)
        || !syncFolder(folder, reason)) {
        rollBack(staging, folder);
        return false;
    }
    // From here the new files stand, and the journal must go before the rest. If the kept old
    // files went first and a kill followed, recovery would find new targets without old ones and
    // delete them. Without a journal it finds every target present and changes nothing.
    step("committed", 1);
    ::unlink((staging + "/" + kJournal).c_str());
    removeTree(staging);
    return true;
}

bool zelWriteWhole(const std::string &target, const std::function<bool(const std::string &stagedTarget)> &write,
                   const std::function<bool(const std::vector<std::string> &stagedFiles, std::string &why)> &check,
                   std::string &reason, std::int64_t expectedBytes)
{
    const std::string folder = zelFolderOf(target);
    std::string staging;
    if (!zelMakeStagingFolder(folder, staging, reason))
        return false;
    std::vector<std::string> names;
    // Until this returns true the old files have not been touched, so dropping the staging folder
    // is enough to undo it.
    if (!zelWriteStaged(zelStagedFilesFolder(staging), target, write, check, reason, expectedBytes, &names)) {
        zelRemoveStagingFolder(staging);
        return false;
    }
    return zelCommitStaged(staging, folder, names, reason);
}

std::vector<std::string> zelFoldersOfEndedProcesses(const std::string &parent, const std::string &prefix)
{
    return foldersOf(parent, prefix, [](pid_t pid) { return !runningProcess(pid); });
}

// This process counts as running, so its own staging folders, such as those of an export on
// another thread, are left alone. Returns how many were rolled back and removed.
int zelRecoverFolder(const std::string &folder)
{
    return recoverAll(folder, zelFoldersOfEndedProcesses(folder, kPrefix));
}

// Does not ask whether `pid` still runs, so call it only once that process has ended; otherwise
// its staging folder would vanish in the middle of an export.
int zelRemoveStagingFolders(const std::string &target, pid_t pid)
{
    const std::string folder = zelFolderOf(target);
    return recoverAll(folder, foldersOf(folder, kPrefix, [pid](pid_t owner) { return owner == pid; }));
}

// An empty function brings back ::rename. No lock guards the hooks, so set them while no export is
// running.
void zelSetWholeWriteRename(std::function<int(const char *from, const char *to)> rename)
{
    renameSeam() = std::move(rename);
}

void zelSetWholeWriteLink(std::function<int(const char *from, const char *to)> link)
{
    linkSeam() = std::move(link);
}

void zelSetWholeWriteStepHook(std::function<void(const char *step, int count)> hook)
{
    stepHook() = std::move(hook);
}

} // namespace TVX
