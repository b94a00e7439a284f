#pragma once

namespace TVX {
// Registers the program's ITK image and mesh IO factories, in its own fixed order.
// Called once at start-up, before any image is read or written.
void registerItkFactories();

// GDCM hands a JPEG frame its own decoder refuses to an outside decoder through a
// copy of the pixel data in a file that tempnam() names in TMPDIR, and leaves the
// copy behind when that decoder fails too. Points TMPDIR at a folder of the
// process's own (mode 0700) in the temporary folder, removed at exit. Called once
// at start-up, before any thread starts.
void keepLibraryTempFilesPrivate();
} // namespace TVX
