#pragma once
// Whole-or-absent writes: an export is written into a fresh hidden folder inside
// its target folder under its final file names, checked, synced and renamed into
// place. On any failure that folder goes and every old file keeps its bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace TVX {

// Runs `write` with the target's name inside a fresh folder
// ".qv-export-<pid>-XXXXXX" beside the target (a writer's companion files land
// there under their final names), hands `check` the full paths of every file it
// made (sorted), then fsyncs them, renames each over its namesake in the target
// folder and fsyncs the folder. True only when all of that succeeded; otherwise
// no file of this write is left, the old files are as they were and `reason`
// holds one short line (a full disk, the file-size limit, the check's reason).
// A writer or check that throws fails. `expectedBytes`, what the largest file
// holds at least (the voxel bytes, say), only helps name the reason of a failure:
// writers hide errno and remove what they cut.
bool zelWriteWhole(const std::string &target, const std::function<bool(const std::string &stagedTarget)> &write,
                   const std::function<bool(const std::vector<std::string> &stagedFiles, std::string &why)> &check,
                   std::string &reason, std::int64_t expectedBytes = 0);

// The short line for the errno of a failed file operation.
std::string zelWriteErrorText(int error);

// For tests: replaces ::rename for the moves of staged files into the target
// folder (an empty function restores it), so a move failing part-way can be shown.
void zelSetWholeWriteRename(std::function<int(const char *from, const char *to)> rename);

// Removes the staging folders process `pid` left beside `target` (a worker killed
// mid-write cannot clean up after itself). Returns how many were removed.
int zelRemoveStagingFolders(const std::string &target, pid_t pid);

} // namespace TVX
