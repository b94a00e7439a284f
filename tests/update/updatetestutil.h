#pragma once
// Shared pieces of the update service's tests: the trusted local server, waiting
// for one of a downloader's ending signals, and listing a folder.
#include "httpsserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace updatetest {

// Serves events until `done` holds or `ms` pass; true when it held.
inline bool waitFor(const std::function<bool()> &done, int ms = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Everything in the folder, hidden files and links included.
inline QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The test CA trusted and `started` true (a server listening); skips (or fails on
// CI) without certificates.
#define UPDATETEST_REQUIRE_SERVER(started)                                                                   \
    do {                                                                                                     \
        if (!qvtest::HttpsServer::trustTestCa() || !(started)) {                                           \
            if (qvtest::onCi())                                                                              \
                FAIL() << "no test certificates (openssl missing?)";                                       \
            GTEST_SKIP() << "no test certificates (openssl missing?)";                                     \
        }                                                                                                    \
    } while (0)

// A started server with the test CA trusted.
#define UPDATETEST_START_SERVER(server) UPDATETEST_REQUIRE_SERVER((server).start())

// Deterministic bytes for bodies.
inline QByteArray patternBytes(int size, quint32 seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x & 0xff);
    }
    return bytes;
}

// The output of a shell command line (gzip is part of every Debian system).
inline QByteArray shellOutput(const QString &command, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

inline QByteArray gzipped(const QByteArray &bytes)
{
    return shellOutput(QStringLiteral("gzip -c -n"), bytes);
}

// /proc/self/status in bytes ("VmRSS:", "VmHWM:").
inline qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// Resets the peak resident size to the current one and returns that.
inline qint64 resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusBytes("VmRSS:");
}

inline qint64 peakRssGrowth(qint64 since)
{
    return statusBytes("VmHWM:") - since;
}

} // namespace updatetest
