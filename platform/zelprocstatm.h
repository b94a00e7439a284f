#pragma once
#include <QByteArray>

namespace TVX {

// Resident pages (the second field) of a /proc/<pid>/statm line; -1 when the
// line does not start with two non-negative decimal numbers.
qint64 residentPagesFromStatm(const QByteArray &line);

} // namespace TVX
