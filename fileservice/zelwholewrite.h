#pragma once
// Whole-or-absent writes: an export is written into a fresh hidden staging folder
// inside its target folder under its final file names, checked and synced (the
// writer's half, in a worker), then committed into place by the file service
// under a journal (the commit's half), so that a kill at any step leaves the old
// files or the new ones, never a mix: the next recovery of the folder rolls an
// interrupted commit back. zelWriteWhole runs both halves in this process.
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TVX {

// Runs `write` with the target's name inside a fresh staging folder beside the
// target (a writer's companion files land there under their final names), hands
// `check` the full paths of every file it made (sorted), then fsyncs them and
// commits them (zelCommitStaged). True only when all of that succeeded; otherwise
// no file of this write is left, the old files are as they were and `reason`
// holds one short line (a full disk, the file-size limit, the check's reason).
// A writer or check that throws fails. `expectedBytes`, what the largest file
// holds at least (the voxel bytes, say), only helps name the reason of a failure:
// writers hide errno and remove what they cut.
bool zelWriteWhole(const std::string &target, const std::function<bool(const std::string &stagedTarget)> &write,
                   const std::function<bool(const std::vector<std::string> &stagedFiles, std::string &why)> &check,
                   std::string &reason, std::int64_t expectedBytes = 0);

// The commit's side makes the staging folder ".qv-export-<pid>-XXXXXX" in
// `folder`, after recovering the folder (zelRecoverFolder); the writer writes only
// into its subfolder zelStagedFilesFolder(staging), so nothing the writer makes
// can pass for the journal or a set-aside old file.
bool zelMakeStagingFolder(const std::string &folder, std::string &staging, std::string &reason);
std::string zelStagedFilesFolder(const std::string &staging);

// The writer's half: `write` of `target`'s name into `filesFolder`, which must
// then hold regular files only, `check` of them, and an fsync of each. On
// success `names` (when given) gets the file names, sorted; on failure `reason`
// gets its line. The files stay where they are for the commit or the removal.
bool zelWriteStaged(const std::string &filesFolder, const std::string &target,
                    const std::function<bool(const std::string &stagedTarget)> &write,
                    const std::function<bool(const std::vector<std::string> &stagedFiles, std::string &why)> &check,
                    std::string &reason, std::int64_t expectedBytes = 0, std::vector<std::string> *names = nullptr);

// The commit's half, once no writer is left: the staged files must be exactly
// `names`, each a regular file of one link. Then, in this order: the journal
// (each name with its staged file's device, inode, size and time), synced with
// the staging folder; the old files set aside (a hard link in the staging folder,
// or, where the disk has none, the old file moved there); the renames into
// `folder`; an fsync of `folder`; the journal and staging folder removed. Any
// failure rolls back (the old files back, no new one left) and gives its line in
// `reason`.
bool zelCommitStaged(const std::string &staging, const std::string &folder, const std::vector<std::string> &names,
                     std::string &reason);

// Removes a staging folder whose commit never began (its writer failed or died),
// trusting nothing in it.
void zelRemoveStagingFolder(const std::string &staging);

// Recovers every staging folder in `folder` whose process no longer runs: a
// journaled commit is rolled back (a target holding its new file gets its
// set-aside old file back, or goes when it had none; a missing target gets its
// set-aside file back; any other target, which the user may have made since, is
// left alone), then the folder goes. A set-aside file is never deleted while its
// target is missing: a folder whose roll-back failed stays for the next recovery.
// Returns how many folders were removed.
int zelRecoverFolder(const std::string &folder);

// Recovers the staging folders process `pid` left beside `target` (a writer killed
// mid-write cannot clean up after itself), whether or not it still runs. Returns
// how many were removed.
int zelRemoveStagingFolders(const std::string &target, pid_t pid);

// The names of the folders "<prefix><pid>-XXXXXX" in `parent`, of this user,
// whose process no longer runs (at most 64 a call; the rest wait for the next).
std::vector<std::string> zelFoldersOfEndedProcesses(const std::string &parent, const std::string &prefix);

// The short line for the errno of a failed file operation.
std::string zelWriteErrorText(int error);

// The Information line of a failed export of `target`.
std::string zelWriteFailureLine(const std::string &target, const std::string &reason);

// For tests: replaces ::rename for the moves of staged files into the target
// folder (an empty function restores it), so a move failing part-way can be shown.
void zelSetWholeWriteRename(std::function<int(const char *from, const char *to)> rename);

// For tests: replaces ::link for the hard links that keep the old files, so the
// move-aside of a disk without hard links can be shown on any disk, as root too.
void zelSetWholeWriteLink(std::function<int(const char *from, const char *to)> link);

// For tests: called after each step a kill could interrupt, with the step's count
// within its write: "written", "checked", "synced" (one file) in the writer's half;
// "journal", "setaside" (one old file), "rename" (one file), "committed" in the
// commit.
void zelSetWholeWriteStepHook(std::function<void(const char *step, int count)> hook);

} // namespace TVX
