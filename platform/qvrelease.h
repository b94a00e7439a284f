#pragma once
#include <QString>

// The process-wide release date, set once by start-up and shown by the About box.
void setReleaseDate(const QString &date);
QString releaseDate();
