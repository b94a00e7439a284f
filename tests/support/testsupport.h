#pragma once
// Helpers shared by every test executable.
#include <QString>

namespace qvtest {

// Creates a throw-away HOME and XDG_CONFIG_HOME (once per process) so no test
// reads or writes the user's settings. Returns the temporary root.
QString isolateSettings();

// Path of the INI file Qt's native settings store uses for the program.
QString settingsFilePath();

// Folder for artefacts a test leaves for people to look at (screenshots).
QString outputDir();

// Fresh empty folder under the process's temporary root.
QString makeTempDir(const QString &name);

// Extracts the Debian package into the test cache (apt-get download + dpkg -x,
// once, under a lock) and returns the extracted root, or an empty string when the
// package can't be had. Tests that need it should GTEST_SKIP() unless CI is set.
QString debPackageRoot(const QString &package);

// True when the CI variable is set: missing fixtures fail rather than skip.
bool onCi();

} // namespace qvtest
