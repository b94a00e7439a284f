#pragma once
// Helpers shared by every test executable.
#include <QByteArray>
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

// Writes the bytes to the file; false when it can't be opened or written whole.
bool writeBytes(const QString &path, const QByteArray &bytes);

// writeBytes, where a failure fails the test; returns the path.
QString writeFile(const QString &path, const QByteArray &bytes);

// A closed four-facet ASCII STL mesh: the smallest mesh every loader must take.
inline constexpr char kTetrahedronStl[] =
    "solid t\n"
    "facet normal 0 0 -1\n outer loop\n  vertex 0 0 0\n  vertex 0 1 0\n  vertex 1 0 0\n"
    " endloop\nendfacet\n"
    "facet normal 0 -1 0\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 0 1\n"
    " endloop\nendfacet\n"
    "facet normal -1 0 0\n outer loop\n  vertex 0 0 0\n  vertex 0 0 1\n  vertex 0 1 0\n"
    " endloop\nendfacet\n"
    "facet normal 1 1 1\n outer loop\n  vertex 1 0 0\n  vertex 0 1 0\n  vertex 0 0 1\n"
    " endloop\nendfacet\n"
    "endsolid t\n";

} // namespace qvtest
