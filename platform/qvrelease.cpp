#include "platform/qvrelease.h"

// Holds the date in a file-local string, empty until set.
static QString g_releaseDate;

void setReleaseDate(const QString &date) { g_releaseDate = date; }
QString releaseDate() { return g_releaseDate; }
