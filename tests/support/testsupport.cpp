/*
 * Gives a test process a private folder for home, settings and temporary files, and helpers that
 * write files or unpack packages for tests. isolateSettings() creates the folder once and points
 * the environment at it; settingsFilePath() and makeTempDir() go through it, so they work in any
 * order. The folder is removed at exit. The system() at the end replaces the C library's for the
 * whole process.
 */
#include "testsupport.h"
#include "nooutsidedecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace qvtest {

// Empty until isolateSettings() has run; set once and then kept.
static QString g_root;

// Every test process has its own root; without this, each run of the suite left
// hundreds of them (series and volumes included) in the temporary folder.
static void removeRoot()
{
    if (!g_root.isEmpty() && qEnvironmentVariableIsEmpty("QV_KEEP_TEST_FILES"))
        QDir(g_root).removeRecursively();
}

QString isolateSettings()
{
    if (!g_root.isEmpty())
        return g_root;
    // mkdtemp() fills in the X's inside this buffer and returns a pointer into it, so the buffer
    // must be writable and outlive dir.
    QByteArray tmpl = QDir::tempPath().toUtf8() + "/qv-test-XXXXXX";
    char *dir = mkdtemp(tmpl.data());
    if (!dir)
        std::abort();
    g_root = QString::fromUtf8(dir);
    // Registered after g_root was constructed, so it runs before g_root is destroyed.
    std::atexit(removeRoot);
    QDir(g_root).mkpath("home");
    QDir(g_root).mkpath("config");
    QDir(g_root).mkpath("tmp");
    // Code that has already read these variables keeps the old values, so the test mains call this
    // first.
    setenv("HOME", (g_root + "/home").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (g_root + "/config").toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/home/.local/share").toUtf8().constData(), 1);
    setenv("XDG_CACHE_HOME", (g_root + "/home/.cache").toUtf8().constData(), 1);
    setenv("XDG_DOCUMENTS_DIR", (g_root + "/home/Documents").toUtf8().constData(), 1);
    setenv("XDG_PICTURES_DIR", (g_root + "/home/Pictures").toUtf8().constData(), 1);
    // No test may reach the network through a proxy either.
    unsetenv("http_proxy");
    unsetenv("https_proxy");
    return g_root;
}

QString settingsFilePath()
{
    return isolateSettings() + "/config/BRELLIK/Quorvane Viewer.conf";
}

QString outputDir()
{
    QString dir = qEnvironmentVariable("QV_TEST_OUTPUT", QStringLiteral(QV_TEST_OUTPUT_DEFAULT));
    QDir().mkpath(dir);
    return dir;
}

QString makeTempDir(const QString &name)
{
    QString dir = isolateSettings() + "/tmp/" + name;
    // A second call with the same name empties the folder the first one returned.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

bool onCi()
{
    return !qEnvironmentVariable("CI").isEmpty();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    // A failed write marks the test as failed but does not stop it; the path is returned either
    // way.
    EXPECT_TRUE(writeBytes(path, bytes)) << path.toStdString();
    return path;
}

QString debPackageRoot(const QString &package)
{
    const QString cache = qEnvironmentVariable("QV_TEST_CACHE", QStringLiteral(QV_TEST_CACHE_DEFAULT));
    const QString supportDir = qEnvironmentVariable("QV_SUPPORT_DIR", QStringLiteral(QV_SUPPORT_DIR_DEFAULT));
    QProcess p;
    p.setProgram("bash");
    p.setArguments({supportDir + "/fetch-deb.sh", package, cache});
    p.start();
    // Blocks for up to five minutes. A timeout, a non-zero exit code or output that names no
    // folder gives an empty string.
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return {};
    const QString root = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return QFileInfo(root).isDir() ? root : QString();
}

} // namespace qvtest

// The test processes' answer to GDCM's outside-decoder command (see nooutsidedecoder.h).
extern "C" int system(const char *command) { return qvtest::answerSystem(command); }
