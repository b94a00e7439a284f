#pragma once
// The system-call filter of a worker: no program is started (GDCM runs an outside
// JPEG decoder by its full path through system()) and no network socket is opened;
// everything else the libraries do is left alone.

namespace TVX {

// Loads the filter into the calling process; false when the kernel or libseccomp
// refuses it (the worker then runs with its other limits only).
bool zelFsRestrictSystemCalls();

} // namespace TVX
