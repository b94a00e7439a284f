#pragma once
// The platform font the indicator captions are drawn with: fontconfig's best
// match for "Verdana" (DejaVu Sans on a plain Debian). When none is found the
// captions keep VTK's built-in Arial.
#include <QString>

namespace TVX {

// Fontconfig's match for the family: a readable file ending in .ttf or .otf,
// else "". Not cached.
QString lookUpFontFile(const QString &family);

// lookUpFontFile("Verdana"), resolved once per process.
QString markupCaptionFontFile();

} // namespace TVX
