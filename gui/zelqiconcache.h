#pragma once
// Decoded resource icons, shared. A QIcon made from a file decodes the image at once,
// so rows and tool bars that are rebuilt on every import take theirs from here.
#include <QIcon>
#include <QSize>
#include <QString>

namespace TVX {

// The icon of one image file, added as QIcon::addFile(path, size) adds it; an invalid
// size adds every image of the file, as QIcon(path) does. Valid while the
// application object lives; the cache is dropped with it.
QIcon cachedIcon(const QString &path, const QSize &size = QSize());

} // namespace TVX
