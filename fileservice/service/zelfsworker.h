#pragma once
// The worker side of the file service: the roads a forked worker runs, each taking
// its request and filling its reply (the Status field, the Information lines and
// the data descriptors).
#include "fileservice/zelfsrecord.h"

#include <string>
#include <vector>

namespace TVX {

// Runs the request's road; false for a kind this build has no road for.
bool zelFsRunRoad(const zelFsRecord &request, std::vector<int> &requestFds, zelFsRecord &reply,
                  std::vector<int> &replyFds);

// Reads a one-voxel file of each common format in the idle worker, so a request's
// read does not pay for the first touch of what the readers use.
void zelFsWarmUp();

// The test build's misbehaving roads (kinds from zelFsRoad::FirstTestRoad); false
// in the shipped build, which has none.
bool zelFsRunTestRoad(const zelFsRecord &request, std::vector<int> &requestFds, zelFsRecord &reply,
                      std::vector<int> &replyFds);

// True (test build only) when the request names a file that asks its road to misbehave.
bool zelFsMisbehavesFirst(const zelFsRecord &request, const std::vector<int> &fds);

// Test build only. At the service's start, QV_FS_TEST_KNOBS names a file of knobs
// that the service reads before each commit and a worker after its request: a line
// "end-after <step> <n> [<times>]" ends the process (the worker, or the service in
// its commit) by SIGKILL after the n-th step of a whole write (the names of
// zelSetWholeWriteStepHook), the next <times> times (1 when not given); a line
// "pause-after <step> <n> <ms>" appends "paused" to the file there and sleeps; a
// line "link-fails" makes every hard link of an old file fail, as on a disk
// without them.
void zelFsReadTestKnobsFrom(const char *path);
void zelFsApplyTestKnobs();
// Test build only: ends the process as a library would when the file, or a file of
// the folder, is named "qv-misbehave-abort..." or "qv-misbehave-exit..." (the image
// stack's slices); nothing in the shipped build.
void zelFsEndOnMisbehavingSlice(const std::string &fileOrFolder);

} // namespace TVX
