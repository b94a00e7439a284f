/*
 * Exercises BrelQFileDownloader and BrelStreamHasher, the downloader against a local HTTPS server
 * that plays scripted routes. A typical test registers routes, builds a downloader on one URL,
 * sets its limits, timeouts or target directory, and only then passes it to run(), which counts
 * the ending signals. The checks then compare that count, the error text, the bytes in memory or
 * on disk, the SHA-256 and the names left in a fresh temporary folder. The hasher is also driven
 * alone, with chunks, a readable device and a file handle to write to. One test starts this same
 * program again as a child, because it needs a process-wide file-size limit.
 */
#include "update/brelqfiledownloader.h"
#include "update/brelstreamhasher.h"

#include "testsupport.h"
#include "updatetestutil.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QBuffer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace BRELLIK_NAMESPACE;
using qvtest::HttpsRoute;
using qvtest::HttpsServer;

namespace {

// Counts instead of flags, so that a repeated ending, or a success followed by an error, shows as
// ends() above 1 and is not hidden by the first signal.
struct Outcome
{
    int downloaded = 0;
    int errors = 0;
    QString error;
    int ends() const { return downloaded + errors; }
};

// Runs one downloader to its end, then waits a little longer to see that no
// second ending signal follows.
Outcome run(BrelQFileDownloader &d)
{
    // The handlers below write into this call's own Outcome, so each downloader is passed to run()
    // once.
    Outcome o;
    QObject::connect(&d, &BrelQFileDownloader::downloaded, [&o] { ++o.downloaded; });
    QObject::connect(&d, &BrelQFileDownloader::downloadError, [&o](const QString &e) {
        ++o.errors;
        o.error = e;
    });
    // Started only after both handlers are connected, so an ending emitted from inside start()
    // would be counted too.
    d.start();
    // The wait's own result is not looked at: when no ending arrives in time, the caller sees
    // ends() == 0 and its expectations fail.
    updatetest::waitFor([&o] { return o.ends() > 0; });
    // The condition never holds, so the full 300 ms pass and a late second signal still reaches
    // the counters.
    updatetest::waitFor([] { return false; }, 300);
    return o;
}

// Sets only status, body and mode; headers and the announced length keep the defaults of
// HttpsRoute until the caller changes them.
HttpsRoute route(int status, const QByteArray &body, HttpsRoute::Mode mode = HttpsRoute::Whole)
{
    HttpsRoute r;
    r.status = status;
    r.body = body;
    r.mode = mode;
    return r;
}

} // namespace

TEST(Downloader, EndsEveryTransferWithExactlyOneSignal)
{
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    const QByteArray body = updatetest::patternBytes(5000);
    HttpsRoute redirect = route(302, "moved");
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("https://127.0.0.1:1/elsewhere")));
    HttpsRoute auth = route(401, "who?");
    auth.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"test\"")));
    // Announced length and body agree at 2000 bytes, so against the limit of 1000 the length alone
    // already tells that the file is too large. /bigbody announces nothing, so there only the
    // arriving bytes can exceed the limit.
    HttpsRoute bigLength = route(200, body);
    bigLength.announcedLength = 2000;
    bigLength.body = body.left(2000);
    server.setRoute("/ok", route(200, body));
    server.setRoute("/redirect", redirect);
    // The target is a route that would succeed, so a downloader that followed the redirect would
    // report downloaded and fail its case.
    server.setRoute("/moved", [] { HttpsRoute r = route(301, ""); r.headers.append(qMakePair(QByteArray("Location"), QByteArray("/ok"))); return r; }());
    server.setRoute("/notmodified", route(304, ""));
    server.setRoute("/auth", auth);
    server.setRoute("/biglength", bigLength);
    server.setRoute("/bigbody", route(200, body, HttpsRoute::NoLength));
    server.setRoute("/stall", route(200, body, HttpsRoute::Stall));
    server.setRoute("/truncated", route(200, body, HttpsRoute::Truncated));
    server.setRoute("/choices", route(300, body));
    server.setRoute("/error", route(500, body));
    server.setRoute("/teapot", route(418, body));
    server.setRoute("/created", route(201, body));

    // /missing is deliberately not registered above, so it gets the server's own 404 answer. /ok
    // appears twice, once without a limit and once with a limit equal to its size.
    struct Case
    {
        const char *path;
        // 0 means no limit, as the 5000-byte body passes with it. The limit is inclusive: 5000
        // bytes against a limit of 5000 still succeed.
        qint64 limit;
        bool success;
        const char *error; // part of the error text; "" any
    } cases[] = {
        {"/ok", 0, true, ""},
        {"/missing", 0, false, "The server answered 404 Not Found"},
        {"/choices", 0, false, "The server answered 300"},
        {"/error", 0, false, "The server answered 500"},
        {"/teapot", 0, false, "The server answered 418"},
        {"/created", 0, true, ""},
        {"/redirect", 0, false, "Redirect (302) not followed"},
        {"/moved", 0, false, "Redirect (301) not followed"},
        {"/notmodified", 0, true, ""},
        {"/auth", 0, false, ""},
        {"/biglength", 1000, false, "File is too large"},
        {"/bigbody", 1000, false, "File is too large"},
        {"/ok", 5000, true, ""},
        {"/stall", 0, false, ""},
        {"/truncated", 0, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        BrelQFileDownloader d(server.url(c.path));
        d.setMaximumSize(c.limit);
        // Keeps the /stall case short: its body never completes, so the timeout has to end it, and
        // well within the wait in run().
        d.setTransferTimeout(700);
        const Outcome o = run(d);
        EXPECT_EQ(o.ends(), 1);
        EXPECT_EQ(o.downloaded, c.success ? 1 : 0);
        if (!c.success) {
            EXPECT_TRUE(o.error.contains(c.error)) << o.error.toStdString();
        }
        // Goes through QString because c.path is a plain pointer, and == on two pointers would
        // compare addresses, not text.
        if (QString(c.path) == "/ok") {
            EXPECT_EQ(d.downloadedBytes(), body);
        }
        if (QString(c.error).startsWith("The server answered")) {
            EXPECT_TRUE(d.downloadedBytes().isEmpty()); // a failing status keeps no body
        }
    }
    // The log covers all the cases above, so this also shows that none of them made the downloader
    // use another method than GET.
    for (const QString &line : server.requestLog())
        EXPECT_TRUE(line.startsWith("127.0.0.1 GET ")) << line.toStdString();
    // Qt inflates nothing: the request asks for the bytes as they are stored.
    for (const QByteArray &head : server.requestHeads()) {
        EXPECT_TRUE(head.contains("\r\nAccept-Encoding: identity")) << head.toStdString();
        EXPECT_FALSE(head.contains("gzip")) << head.toStdString();
    }
}

TEST(Downloader, EncodedBodiesArriveAsStoredAndCountAgainstTheCap)
{
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    // An installer that is itself gzip data, served marked as gzip-encoded.
    const QByteArray installer = updatetest::gzipped(updatetest::patternBytes(300 * 1024, 5));
    // Makes sure the compression really produced data; with an empty body the byte and hash
    // comparisons below would prove nothing.
    ASSERT_GT(installer.size(), 1000);
    HttpsRoute encoded = route(200, installer);
    encoded.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    server.setRoute("/files/tool.tar.gz", encoded);
    const QString folder = qvtest::makeTempDir("encoded");
    {
        BrelQFileDownloader d(server.url("/files/tool.tar.gz"));
        d.setTargetDirectory(folder);
        const Outcome o = run(d);
        ASSERT_EQ(o.downloaded, 1) << o.error.toStdString();
        QFile saved(d.savedFilePath());
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE so that a mismatch does not print both binary bodies, as
        // EXPECT_EQ would. The larger bodies further down are compared in the same way.
        EXPECT_TRUE(saved.readAll() == installer);
        EXPECT_EQ(d.sha256(),
                  QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex()));
    }

    // A gzip bomb as the updater file, without a length: 200 MB of zeros in about
    // 200 KB. The cap counts the bytes that arrive, and none of it is inflated.
    const QByteArray bomb = updatetest::shellOutput("head -c 200000000 /dev/zero | gzip -c -n");
    // The cap applies to the compressed bytes, so the compressed form itself must be larger than
    // the cap. Otherwise the transfer would rightly succeed and the case would test nothing.
    ASSERT_GT(bomb.size(), BrelQFileDownloader::kUpdaterFileLimit);
    HttpsRoute bombRoute = route(200, bomb, HttpsRoute::NoLength);
    bombRoute.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    server.setRoute("/updater.xml", bombRoute);
    // Taken after the compressed body has been built and registered, so that memory is not charged
    // to the download.
    const qint64 before = updatetest::resetPeakRss();
    BrelQFileDownloader d(server.url("/updater.xml"));
    d.setMaximumSize(BrelQFileDownloader::kUpdaterFileLimit);
    const Outcome o = run(d);
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(o.error, QString("File is too large"));
    EXPECT_LE(d.downloadedBytes().size(), BrelQFileDownloader::kUpdaterFileLimit);
    // 16 MiB leaves room for buffers and TLS but is far below the 200 MB that the inflated body
    // would take.
    EXPECT_LT(updatetest::peakRssGrowth(before), 16 << 20);
}

TEST(Downloader, TricklesEndAtTheirDeadlines)
{
    // Each piece comes well inside the stall timeout: only the deadline (memory mode)
    // or the rate floor (file mode) ends the transfer.
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    HttpsRoute slow = route(200, updatetest::patternBytes(4000), HttpsRoute::Trickle);
    slow.trickleBytes = 10;
    slow.trickleIntervalMs = 50; // 200 bytes/s: 20 s for the whole body
    server.setRoute("/files/slow.deb", slow);
    HttpsRoute quick = slow;
    quick.trickleBytes = 400; // 8 KB/s: done in half a second
    server.setRoute("/files/quick.deb", quick);
    struct Case
    {
        const char *name;
        const char *path;
        bool fileMode;
        const char *error; // "" success
        // The lower bounds allow for the early timers: 1500 ms less 5 % is 1425, above 1400, and
        // 1000 ms less 5 % is 950, above 940. The upper bounds of 4000 stay far below the 20 s the
        // slow body would need.
        int atLeastMs, atMostMs;
    } cases[] = {
        // Qt's coarse timers may fire up to 5 % early.
        {"memory, deadline", "/files/slow.deb", false, "The transfer took longer than 1.5 s", 1400, 4000},
        {"file, under the rate floor", "/files/slow.deb", true, "The transfer was slower than 1 KiB/s", 940, 4000},
        {"memory, in time", "/files/quick.deb", false, "", 0, 1500},
        {"file, over the rate floor", "/files/quick.deb", true, "", 0, 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = qvtest::makeTempDir("trickle");
        BrelQFileDownloader d(server.url(c.path));
        // Twenty times the 50 ms between pieces, so the stall timeout cannot be what ends the slow
        // transfers.
        d.setTransferTimeout(1000);
        d.setDeadline(1500);
        // In a window of 1000 ms the slow route delivers about 200 bytes, under the floor of 1
        // KiB, while the quick one delivers its whole 4000 bytes in about 500 ms.
        d.setSlowWindow(1000);
        if (c.fileMode)
            d.setTargetDirectory(folder);
        QElapsedTimer clock;
        clock.start();
        qint64 endedAt = -1;
        // The time is taken inside the signal handlers, because run() returns only after its extra
        // 300 ms of waiting, which would spoil the upper bounds.
        QObject::connect(&d, &BrelQFileDownloader::downloaded, [&] { endedAt = clock.elapsed(); });
        QObject::connect(&d, &BrelQFileDownloader::downloadError, [&] { endedAt = clock.elapsed(); });
        const Outcome o = run(d);
        EXPECT_EQ(o.ends(), 1);
        EXPECT_EQ(o.error, QString(c.error));
        EXPECT_GE(endedAt, c.atLeastMs);
        EXPECT_LE(endedAt, c.atMostMs);
        // Reads as (error expected or memory mode) ? 0 : 1. Only a successful transfer in file
        // mode may leave a file, so a partial one left by the rate floor would be counted here.
        EXPECT_EQ(updatetest::entries(folder).size(), *c.error || !c.fileMode ? 0 : 1);
    }
}

TEST(Downloader, StallTimeoutCountsFromTheLastPieceReceived)
{
    // Half the body trickles in 16 KiB pieces 50 ms apart (about 350 ms in all),
    // then silence: a 250 ms timeout must outlast the trickle and end the silence.
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    server.setRoute("/stall", route(200, updatetest::patternBytes(256 * 1024), HttpsRoute::Stall));
    // Both modes are run because the stall timeout has to behave the same whether the pieces are
    // kept in memory or go to a file.
    for (bool fileMode : {false, true}) {
        SCOPED_TRACE(fileMode);
        const QString folder = qvtest::makeTempDir("stall");
        BrelQFileDownloader d(server.url("/stall"));
        if (fileMode)
            d.setTargetDirectory(folder);
        d.setTransferTimeout(250);
        // errorAt stays at -1 when no error comes, which fails the lower bound below and so cannot
        // pass for an early ending.
        qint64 received = 0, errorAt = -1;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&d, &BrelQFileDownloader::downloadProgress, [&received](qint64 r, qint64) { received = r; });
        QObject::connect(&d, &BrelQFileDownloader::downloadError, [&] { errorAt = clock.elapsed(); });
        const Outcome o = run(d);
        EXPECT_EQ(o.errors, 1);
        EXPECT_EQ(o.error, QString("The transfer stalled"));
        // Half of 256 KiB is 128 KiB, or 8 pieces of 16 KiB with 7 gaps of 50 ms, so the last
        // piece leaves at about 350 ms. A timeout counted from the start would already fire at 250
        // ms; counted from the last piece it cannot come before 600.
        EXPECT_GE(errorAt, 350 + 250);
        EXPECT_GT(received, 0);
        EXPECT_EQ(updatetest::entries(folder), QStringList());
    }
}

TEST(Downloader, RefusesUntrustedCertificates)
{
    for (HttpsServer::Identity identity :
         {HttpsServer::Identity::SelfSigned, HttpsServer::Identity::WrongHost, HttpsServer::Identity::Expired}) {
        SCOPED_TRACE(int(identity));
        // The certificate is chosen in the constructor, so each identity needs a server of its
        // own.
        HttpsServer server(identity);
        UPDATETEST_START_SERVER(server);
        server.setRoute("/ok", route(200, "secret"));
        BrelQFileDownloader d(server.url("/ok"));
        const Outcome o = run(d);
        EXPECT_EQ(o.errors, 1);
        EXPECT_EQ(o.downloaded, 0);
        // The route would answer 200 with a body, so an empty result shows that nothing was kept
        // from a server whose certificate was refused.
        EXPECT_TRUE(d.downloadedBytes().isEmpty());
    }
}

TEST(Downloader, FileModeStreamsToAFreshNameWithItsHash)
{
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    // The extra 17 bytes make the size odd, so it cannot be a whole number of evenly sized pieces
    // and a tail is left to write and hash.
    const QByteArray body = updatetest::patternBytes(3 * 1024 * 1024 + 17);
    server.setRoute("/files/setup.deb", route(200, body));
    const QString folder = qvtest::makeTempDir("filemode");
    // Occupies the name taken from the URL, so the download has to move on to setup.0.deb and
    // leave this file in place.
    qvtest::writeFile(folder + "/setup.deb", "older");

    BrelQFileDownloader d(server.url("/files/setup.deb"));
    d.setTargetDirectory(folder);
    const Outcome o = run(d);
    ASSERT_EQ(o.downloaded, 1) << o.error.toStdString();
    EXPECT_EQ(d.savedFilePath(), folder + "/setup.0.deb");
    EXPECT_TRUE(d.downloadedBytes().isEmpty()); // nothing kept in memory
    QFile saved(d.savedFilePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), body);
    EXPECT_EQ(d.sha256(), QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
    EXPECT_FALSE(QFileInfo(d.savedFilePath()).isExecutable());
    // The exact list shows two things at once: the older file is still there, and no temporary
    // part file stayed beside the finished one.
    EXPECT_EQ(updatetest::entries(folder), (QStringList{"setup.0.deb", "setup.deb"}));
}

TEST(Downloader, FileModeWritesAndHashesEveryGatheredPieceAndTheTail)
{
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    const int gather = int(BrelQFileDownloader::kGatherBytes);
    // Sizes around the gathered piece; each with and without a Content-Length (the
    // tail then ends with the connection).
    for (int size : {1, gather - 1, gather, gather + 1, 2 * gather + 4097}) {
        for (HttpsRoute::Mode mode : {HttpsRoute::Whole, HttpsRoute::NoLength}) {
            SCOPED_TRACE(QString("%1 bytes, mode %2").arg(size).arg(int(mode)).toStdString());
            const QByteArray body = updatetest::patternBytes(size, quint32(size));
            // Replaces the route of the previous round under the same path. The pattern is seeded
            // with the size, so bodies of different sizes do not simply share a beginning.
            server.setRoute("/files/tail.bin", route(200, body, mode));
            const QString folder = qvtest::makeTempDir("gather");
            BrelQFileDownloader d(server.url("/files/tail.bin"));
            d.setTargetDirectory(folder);
            d.setMaximumSize(BrelQFileDownloader::kInstallerLimit);
            const Outcome o = run(d);
            ASSERT_EQ(o.downloaded, 1) << o.error.toStdString();
            QFile saved(d.savedFilePath());
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_TRUE(saved.readAll() == body);
            EXPECT_EQ(d.sha256(),
                      QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
            // The folder is new in each round, so the name needs no number, and any part file left
            // behind would show up as a second entry.
            EXPECT_EQ(updatetest::entries(folder), QStringList{"tail.bin"});
        }
    }
}

TEST(Downloader, FileModeBoundsTheReplyWhileABacklogWaitsAndSavesEveryByte)
{
    // The server in a thread of its own goes on sending while this thread is busy:
    // the body piles up in the reply, which must then be bounded.
    qvtest::HttpsServerThread thread;
    UPDATETEST_REQUIRE_SERVER(thread.listening());
    const QByteArray body = updatetest::patternBytes(12 << 20, 12);
    thread.server().setRoute("/big.deb", route(200, body));
    const QUrl url = thread.server().url("/big.deb");
    const QString folder = qvtest::makeTempDir("backlog");
    BrelQFileDownloader d(url);
    d.setTargetDirectory(folder);
    d.setMaximumSize(BrelQFileDownloader::kInstallerLimit);
    // This thread sleeps 60 of every 80 ms; a progress report follows the read
    // that comes after a sleep.
    QTimer stall;
    QObject::connect(&stall, &QTimer::timeout, [] { QThread::msleep(60); });
    // The sleeping starts with the downloader's own signal and not before run(), so the event loop
    // is not held up before the download begins.
    QObject::connect(&d, &BrelQFileDownloader::startDownload, [&stall] { stall.start(20); });
    bool bounded = false;
    // Remembers a single sighting: the bound may be gone again by a later report, once the backlog
    // has been read, so the state after the transfer would say nothing.
    QObject::connect(&d, &BrelQFileDownloader::downloadProgress, [&] { bounded = bounded || d.readBufferBounded(); });
    const Outcome o = run(d);
    ASSERT_EQ(o.downloaded, 1) << o.error.toStdString();
    EXPECT_TRUE(bounded);
    QFile saved(d.savedFilePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Bounding the reply may only hold the sender back; a byte lost or repeated around the bound
    // would show here and in the hash.
    EXPECT_TRUE(saved.readAll() == body);
    EXPECT_EQ(d.sha256(), QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
}

TEST(Downloader, FileModeCapCountsBytesNotYetGathered)
{
    // No Content-Length: only the bytes themselves can hit the cap, inside the first
    // gathered piece, inside a later one or in the tail at the end.
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    const qint64 size = 2 * BrelQFileDownloader::kGatherBytes + 5000;
    const QByteArray body = updatetest::patternBytes(int(size), 7);
    server.setRoute("/files/capped.bin", route(200, body, HttpsRoute::NoLength));
    const struct
    {
        // The first case proves that the limit is inclusive. The others cross it at different
        // places: size - 1 within the last 5000 bytes, half a gathered piece before the first one
        // is full, and one byte past a piece at the very start of the second.
        qint64 limit;
        bool success;
    } cases[] = {{size, true}, {size - 1, false}, {BrelQFileDownloader::kGatherBytes / 2, false},
                 {BrelQFileDownloader::kGatherBytes + 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        const QString folder = qvtest::makeTempDir("cap");
        BrelQFileDownloader d(server.url("/files/capped.bin"));
        d.setTargetDirectory(folder);
        d.setMaximumSize(c.limit);
        const Outcome o = run(d);
        EXPECT_EQ(o.ends(), 1);
        EXPECT_EQ(o.downloaded, c.success ? 1 : 0);
        if (c.success) {
            EXPECT_EQ(QFileInfo(d.savedFilePath()).size(), size);
            EXPECT_EQ(updatetest::entries(folder), QStringList{"capped.bin"});
        } else {
            EXPECT_EQ(o.error, QString("File is too large"));
            // A transfer stopped by the cap may already have written whole pieces, so both the
            // path and the folder must be back to empty.
            EXPECT_TRUE(d.savedFilePath().isEmpty());
            EXPECT_EQ(updatetest::entries(folder), QStringList());
        }
    }
}

TEST(Downloader, StreamHasherGivesTheDigestOfEveryChunkInOrder)
{
    const qint64 bound = BrelStreamHasher::kMaxPendingBytes;
    // Chunk sizes: none, one, many small ones, one over the bound, a total over it.
    const std::vector<std::vector<int>> cases = {
        {}, {0}, {1}, {5000}, std::vector<int>(300, 997), {int(bound) + 3}, {1 << 20, 0, int(bound), 1 << 20, 17}};
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        BrelStreamHasher hasher;
        QCryptographicHash expected(QCryptographicHash::Sha256);
        int seed = 0;
        // With {} nothing is added at all and with {0} one empty chunk is; both must give the
        // SHA-256 of empty input, and neither may leave result() waiting.
        for (int size : cases[c]) {
            // Each chunk gets its own seed, so equally sized chunks differ and any swapped, lost
            // or repeated chunk changes the digest.
            const QByteArray chunk = updatetest::patternBytes(size, quint32(++seed));
            expected.addData(chunk);
            hasher.addData(chunk);
        }
        const QByteArray digest = expected.result();
        EXPECT_EQ(hasher.result(), digest);
        EXPECT_EQ(hasher.result(), digest); // asked again: the same
    }
}

TEST(Downloader, StreamHasherReadsFromADeviceWhatItGives)
{
    // Asked for more than the device holds, over several buffers: takes what is
    // there, digests it, and a later read goes on where it stopped.
    QByteArray data = updatetest::patternBytes(int(3 * BrelStreamHasher::kPieceBytes + 77), 3);
    QBuffer device(&data);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    BrelStreamHasher hasher;
    EXPECT_EQ(hasher.addFrom(device, 1000), 1000);
    // Asks for the whole size although 1000 bytes are already gone, so the request is 1000 more
    // than the device still holds. The return value is what was really taken, not what was asked
    // for.
    EXPECT_EQ(hasher.addFrom(device, qint64(data.size())), data.size() - 1000);
    // At the end of the device the answer is 0, and the digest checked next is not disturbed by
    // the empty read.
    EXPECT_EQ(hasher.addFrom(device, 10), 0);
    EXPECT_EQ(hasher.result(), QCryptographicHash::hash(data, QCryptographicHash::Sha256));
}

TEST(Downloader, StreamHasherWritesEveryChunkInOrderOrReportsTheFailure)
{
    const QString path = qvtest::makeTempDir("sink") + "/part";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray expected;
    {
        // The sink writes through the descriptor of the open file, so the file has to stay open as
        // long as the sink lives. The inner block destroys the sink before file.close().
        BrelStreamHasher sink(file.handle());
        // Covers a chunk larger than the whole pending bound, which must still be accepted, and an
        // empty one between two that carry data.
        for (int size : {1, 997, int(BrelStreamHasher::kMaxPendingBytes) + 3, 0, 65536}) {
            const QByteArray chunk = updatetest::patternBytes(size, quint32(size));
            expected += chunk;
            sink.addData(chunk);
        }
        EXPECT_EQ(sink.result(), QCryptographicHash::hash(expected, QCryptographicHash::Sha256));
        EXPECT_FALSE(sink.writeFailed());
    }
    file.close();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == expected);

    // A device that is always full: the first write fails and stays reported.
    QFile full("/dev/full");
    // On Linux this device opens normally and then refuses each write with ENOSPC, so the failure
    // arises in the sink's write and not in open().
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    BrelStreamHasher sink(full.handle());
    sink.addData(QByteArray(4096, 'x'));
    // The digest itself is not needed. The call makes sure the queued chunk has been dealt with
    // before writeFailed() is asked.
    sink.result();
    EXPECT_TRUE(sink.writeFailed());
}

// The download runs in a child of this test started with every signal at its
// default, so only the program's own start-up (prepareProcess, run by the test
// main) stands between a write past the file-size limit and the end of the process.
TEST(Downloader, FileModeFailedWriteFailsAndLeavesNoFile)
{
    const QString folder = qvtest::makeTempDir("full");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The only way the folder reaches the child, which reads this variable; the parent needs the
    // same folder to check afterwards that it is empty.
    environment.insert("QV_TEST_FULL_FOLDER", folder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // An ignored signal stays ignored across exec. If this process ignores SIGXFSZ, the child
    // would inherit that and pass even without its own start-up code.
    const auto ours = std::signal(SIGXFSZ, SIG_DFL); // what the child inherits
    // Resolves to the running test binary itself, so the child is the same program, limited by the
    // filter to the one disabled test.
    child.start(QFile::symLinkTarget("/proc/self/exe"),
                {"--gtest_filter=Downloader.DISABLED_FileSizeLimitInAChild", "--gtest_also_run_disabled_tests"});
    const bool started = child.waitForStarted(30000);
    // Restored only once the child has started, and before the first ASSERT, which would leave the
    // test with the default action still set.
    std::signal(SIGXFSZ, ours);
    ASSERT_TRUE(started);
    ASSERT_TRUE(child.waitForFinished(90000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // A child killed by SIGXFSZ would be reported as CrashExit, so this separates a handled write
    // error from the end of the process.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The child prints this line itself. Exit code 0 alone would not do, because a filter that
    // matches no test also ends with 0.
    EXPECT_TRUE(output.contains("error: There is not enough space in " + folder + " for the update.\n"))
        << output.toStdString();
    EXPECT_EQ(updatetest::entries(folder), QStringList());
}

// Run by the test above only, in a process of its own.
TEST(Downloader, DISABLED_FileSizeLimitInAChild)
{
    const QString folder = qEnvironmentVariable("QV_TEST_FULL_FOLDER");
    // Stops here when the test is started without its parent, for example by running all disabled
    // tests, before a limit is set.
    ASSERT_FALSE(folder.isEmpty());
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    server.setRoute("/big.deb", route(200, updatetest::patternBytes(int(3 * BrelQFileDownloader::kGatherBytes))));
    // Files of this process may not grow past 100 KiB: the part file's writes fail
    // (EFBIG) as on a full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Lowers the soft limit only. The hard limit keeps its value, so the process may raise the
    // soft one again after the download.
    small.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    BrelQFileDownloader d(server.url("/big.deb"));
    d.setTargetDirectory(folder);
    const Outcome o = run(d);
    setrlimit(RLIMIT_FSIZE, &saved);
    // The parent looks for exactly this line in the child's output, including the "error: " prefix
    // and the line end, so both sides have to change together.
    std::printf("error: %s\n", qPrintable(o.error));
    std::fflush(stdout);
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(o.error, "There is not enough space in " + folder + " for the update.");
    EXPECT_TRUE(d.savedFilePath().isEmpty());
    // A digest may exist for the bytes hashed so far, but it must not be offered for a file that
    // was never completed.
    EXPECT_TRUE(d.sha256().isEmpty());
    EXPECT_EQ(updatetest::entries(folder), QStringList());
}

TEST(Downloader, StreamHasherDestroyedWithChunksQueuedStops)
{
    // An abort drops the queue and joins the worker without waiting for the rest (no hang).
    for (int i = 0; i < 20; ++i) {
        // result() is never called here, so the destructor meets whatever the worker has not yet
        // handled. The 20 rounds let it strike at different moments.
        BrelStreamHasher hasher;
        for (int k = 0; k < 8; ++k)
            hasher.addData(QByteArray(1 << 20, char(k)));
    }
    // A hasher that never got any data must also be destroyed without hanging.
    BrelStreamHasher unused;
}

TEST(Downloader, FileModeFailuresLeaveNoFile)
{
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    const QByteArray body = updatetest::patternBytes(256 * 1024);
    server.setRoute("/stall.deb", route(200, body, HttpsRoute::Stall));
    server.setRoute("/truncated.deb", route(200, body, HttpsRoute::Truncated));
    server.setRoute("/big.deb", route(200, body, HttpsRoute::NoLength));
    server.setRoute("/missing.deb", route(404, "gone"));
    for (const char *path : {"/stall.deb", "/truncated.deb", "/big.deb", "/missing.deb"}) {
        SCOPED_TRACE(path);
        const QString folder = qvtest::makeTempDir("fail");
        BrelQFileDownloader d(server.url(path));
        d.setTargetDirectory(folder);
        d.setTransferTimeout(700);
        // Only /big.deb gets a cap. The others run with 0, no limit, so that each path fails for
        // its own reason: stall, truncation, size or status.
        d.setMaximumSize(QString(path) == "/big.deb" ? 1000 : 0);
        const Outcome o = run(d);
        EXPECT_EQ(o.errors, 1);
        EXPECT_TRUE(d.savedFilePath().isEmpty());
        EXPECT_EQ(updatetest::entries(folder), QStringList());
    }

    // Aborted mid-body: no signal, no file; and destroyed mid-body: no file either.
    for (bool destroy : {false, true}) {
        const QString folder = qvtest::makeTempDir("abort");
        // Made on the heap so that the test picks the moment of destruction. The /stall.deb route
        // never completes its body, so the transfer cannot end by itself first.
        auto *d = new BrelQFileDownloader(server.url("/stall.deb"));
        d->setTargetDirectory(folder);
        int ends = 0;
        qint64 received = 0;
        QObject::connect(d, &BrelQFileDownloader::downloaded, [&ends] { ++ends; });
        QObject::connect(d, &BrelQFileDownloader::downloadError, [&ends] { ++ends; });
        QObject::connect(d, &BrelQFileDownloader::downloadProgress, [&received](qint64 r, qint64) { received = r; });
        d->start();
        // Waits for the first received bytes, so that abort() and delete fall in the middle of the
        // body and not before the transfer is under way.
        ASSERT_TRUE(updatetest::waitFor([&received] { return received > 0; }));
        if (destroy) {
            delete d;
        } else {
            d->abort();
            // Gives a signal that was wrongly left pending after abort() the time to arrive and be
            // counted while the object still exists.
            updatetest::waitFor([] { return false; }, 300);
            delete d;
        }
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(updatetest::entries(folder), QStringList());
    }
}

TEST(Downloader, NamesAreSanitisedAndNeverTaken)
{
    // This folder stays empty: the function returns a name without creating a file, which is why
    // the fallback name can be expected several times below without a number.
    const QString folder = qvtest::makeTempDir("names");
    auto name = [&folder](const char *url) {
        return BrelQFileDownloader::uniqueFileNameForUrl(QUrl(QString::fromLatin1(url)), folder);
    };
    struct Case
    {
        const char *url;
        // The name comes from the last path segment after percent-decoding. "%2E%2E" decodes to
        // "..", which leaves nothing usable and gives the fallback name, as an empty segment does.
        // A leading dot is dropped, while a backslash, a NUL, a colon and a line feed each become
        // "_".
        const char *expected;
    } cases[] = {
        {"https://h/files/setup.exe", "setup.exe"},
        {"https://h/files/", "Quorvane Viewer"},
        {"https://h/%2E%2E", "Quorvane Viewer"},
        {"https://h/.bashrc", "bashrc"},
        {"https://h/a%5Cb", "a_b"},
        {"https://h/setup%00.exe", "setup_.exe"},
        {"https://h/a%3Ab%0Ac", "a_b_c"},
        // Format characters (bidi controls, zero-width joiners) are dropped.
        {"https://h/x_amd64%E2%80%AEbed.sh", "x_amd64bed.sh"},
        {"https://h/a%E2%80%8Fb%E2%81%A6c%E2%80%8Bd.deb", "abcd.deb"},
        {"https://h/%E2%80%AE", "Quorvane Viewer"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(name(c.url), QString::fromLatin1(c.expected)) << c.url;

    const QString longName = name(("https://h/" + std::string(300, 'x') + ".exe").c_str());
    // Counted in UTF-8 bytes, not characters. The 304 characters asked for are shortened in the
    // stem, so the ending survives.
    EXPECT_LE(longName.toUtf8().size(), 120);
    EXPECT_TRUE(longName.endsWith(".exe"));

    struct Taken
    {
        const char *url;
        QStringList present;
        const char *expected;
    } taken[] = {
        {"https://h/setup.exe", {"setup.exe"}, "setup.0.exe"},
        {"https://h/setup.exe", {"setup.exe", "setup.0.exe"}, "setup.1.exe"},
        {"https://h/tool.beta.exe", {"tool.beta.exe"}, "tool.beta.0.exe"},
        {"https://h/notes", {"notes"}, "notes.0"},
        {"https://h/dir/", {"Quorvane Viewer"}, "Quorvane Viewer.0"},
        {"https://h/quorvane-viewer_1.0.2000_amd64.deb", {"quorvane-viewer_1.0.2000_amd64.deb"},
         "quorvane-viewer_1.0.2000_amd64.0.deb"},
        {"https://h/quorvane-viewer_1.0.2000_amd64.deb",
         {"quorvane-viewer_1.0.2000_amd64.deb", "quorvane-viewer_1.0.2000_amd64.0.deb"},
         "quorvane-viewer_1.0.2000_amd64.1.deb"},
        {"https://h/x.tar.gz", {"x.tar.gz"}, "x.0.tar.gz"},
        {"https://h/x.tar.gz", {"x.tar.gz", "x.0.tar.gz"}, "x.1.tar.gz"},
        {"https://h/x.TAR.XZ", {"x.TAR.XZ"}, "x.0.TAR.XZ"},
        {"https://h/.tar.gz", {"tar.gz"}, "tar.0.gz"},
    };
    for (const Taken &t : taken) {
        const QString f = qvtest::makeTempDir("taken");
        for (const QString &p : t.present)
            qvtest::writeFile(f + "/" + p, "x");
        EXPECT_EQ(BrelQFileDownloader::uniqueFileNameForUrl(QUrl(t.url), f), QString(t.expected)) << t.url;
    }
}

TEST(Downloader, SavesTheKeptBodyWithoutFollowingLinks)
{
    HttpsServer server;
    UPDATETEST_START_SERVER(server);
    server.setRoute("/setup.exe", route(200, "installer bytes"));
    BrelQFileDownloader empty(server.url("/setup.exe"));
    EXPECT_FALSE(empty.saveToDirectory(qvtest::makeTempDir("empty"))); // nothing downloaded yet

    BrelQFileDownloader d(server.url("/setup.exe"));
    ASSERT_EQ(run(d).downloaded, 1);
    // The body is there by now, so this refusal can only come from the empty directory name.
    EXPECT_FALSE(d.saveToDirectory(QString()));

    // A dangling link planted at the name is neither followed nor replaced.
    const QString folder = qvtest::makeTempDir("save");
    const QString target = qvtest::makeTempDir("linktarget") + "/planted";
    // QFileInfo::exists() follows links and is false for a dangling one, so a check with it alone
    // would take this name for free. The expected setup.0.exe shows that the link itself counts as
    // taken.
    ASSERT_EQ(symlink(target.toUtf8().constData(), (folder + "/setup.exe").toUtf8().constData()), 0);
    ASSERT_TRUE(d.saveToDirectory(folder + "/")); // a trailing "/" gets no second one
    EXPECT_EQ(d.savedFilePath(), folder + "/setup.0.exe");
    // The body is still kept after the first save, so it can be saved again. The link holds
    // setup.exe and the first copy setup.0.exe, which makes setup.1.exe the next free name.
    ASSERT_TRUE(d.saveToDirectory(folder));
    EXPECT_EQ(d.savedFilePath(), folder + "/setup.1.exe");
    // Had the write gone through the link, the file would now exist at its target.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(folder + "/setup.exe").isSymLink());
    QFile saved(folder + "/setup.0.exe");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("installer bytes"));
    EXPECT_FALSE(QFileInfo(saved).isExecutable());

    // A "folder" that is a regular file: false, and nothing made.
    const QString file = qvtest::writeFile(qvtest::makeTempDir("parent") + "/plain", "x");
    EXPECT_FALSE(d.saveToDirectory(file));
    // A failed save leaves the path of the last successful one as it was.
    EXPECT_EQ(d.savedFilePath(), folder + "/setup.1.exe");
    EXPECT_EQ(updatetest::entries(QFileInfo(file).absolutePath()), QStringList{"plain"});
}
