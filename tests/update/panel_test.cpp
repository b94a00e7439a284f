/*
 * Drives the update download panel from outside: first the pure formatting functions, then the
 * status widgets alone, then whole downloads from the tests' own HTTPS server. The download tests
 * share a fixture whose server offers a patterned body and a 404, and whose temporary folder
 * receives the files. A test sets folder and URL, calls start() and then waits on a signal or a
 * label, because results arrive through the event loop. Labels, request log and folder entries are
 * compared afterwards, so a leftover part file or a second request shows up.
 */
#include "update/brelprogresswidget.h"
#include "update/brelqfiledownloaderwidget.h"

#include "testsupport.h"
#include "updatetestutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <QTextDocument>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sys/mount.h>
#include <gtest/gtest.h>

using namespace BRELLIK_NAMESPACE;
using qvtest::HttpsRoute;
using qvtest::HttpsServer;

TEST(UpdateFormatting, DurationsAndByteSizes)
{
    // Without days the hours run on past 24 and may take three digits. With days, whole days come
    // off first: 200000 s is 2 * 86400 + 27200 s, and 27200 s reads 07:33:20. The plural starts at
    // 2, so 0 keeps "day".
    struct Duration
    {
        int seconds;
        bool days;
        const char *text;
    } durations[] = {
        {0, false, "00:00:00"},       {3725, false, "01:02:05"},     {90000, false, "25:00:00"},
        {360000, false, "100:00:00"}, {90000, true, "1 day 01:00:00"}, {200000, true, "2 days 07:33:20"},
        {59, true, "0 day 00:00:59"},
    };
    for (const Duration &d : durations)
        EXPECT_EQ(formatDuration(d.seconds, d.days), QString(d.text)) << d.seconds;

    // The unit is picked before rounding: 2^20 - 1 bytes is 1023.999 KB, which prints as 1024.00KB
    // instead of moving on to MB. TB is the last unit, so 2^50 stays 1024.00TB.
    struct Size
    {
        quint64 bytes;
        const char *text;
    } sizes[] = {
        {0, "0.00B"},
        {1023, "1023.00B"},
        {1536, "1.50KB"},
        {1ull << 10, "1.00KB"},
        {1ull << 20, "1.00MB"},
        {(1ull << 20) - 1, "1024.00KB"},
        {1ull << 30, "1.00GB"},
        {1ull << 40, "1.00TB"},
        {1ull << 50, "1024.00TB"},
    };
    for (const Size &s : sizes)
        EXPECT_EQ(formatByteSize(s.bytes), QString(s.text)) << s.bytes;
}

TEST(UpdateFormatting, StatisticsAndTheirLabels)
{
    // The arguments are bytes received, total bytes and elapsed milliseconds. 2048 bytes in 1000
    // ms is 2.0 kB/s, and the other 2048 bytes at that rate need one more second.
    const DownloadStatistics s = downloadStatistics(2048, 4096, 1000);
    EXPECT_EQ(s.unit, "kB/s");
    EXPECT_DOUBLE_EQ(s.rate, 2.0);
    EXPECT_EQ(s.timeLeft, "00:00:01");
    EXPECT_DOUBLE_EQ(s.fraction, 0.5);

    BrelQFileDownloaderWidget panel;
    // The panel only formats the figures it is handed, so the output of downloadStatistics() goes
    // straight in: fraction 0.5 turns into 50.0 % and total 4096 into 4.00KB.
    panel.updateStatistics(2048, s.total, s.fraction, s.rate, s.unit, s.timeLeft);
    EXPECT_EQ(panel.fileSizeLabel()->text(), "4.00KB");
    EXPECT_EQ(panel.downloadedLabel()->text(), "2.00KB ( 50.0 % )");
    EXPECT_EQ(panel.transferRateLabel()->text(), "2.0 kB/s");
    EXPECT_EQ(panel.timeLeftLabel()->text(), "00:00:01");

    // Unknown total: no size, percentage or time left.
    const DownloadStatistics unknown = downloadStatistics(500, -1, 1000);
    EXPECT_EQ(unknown.unit, "bytes/sec");
    EXPECT_EQ(unknown.total, 0);
    EXPECT_EQ(unknown.timeLeft, "0");
    // The -1 has become a total of 0 and the time left the text "0". Neither is printed: the panel
    // takes them as unknown and leaves those labels blank.
    panel.updateStatistics(500, unknown.total, unknown.fraction, unknown.rate, unknown.unit, unknown.timeLeft);
    EXPECT_EQ(panel.fileSizeLabel()->text(), "");
    EXPECT_EQ(panel.downloadedLabel()->text(), "500.00B");
    EXPECT_EQ(panel.transferRateLabel()->text(), "500.0 bytes/sec");
    EXPECT_EQ(panel.timeLeftLabel()->text(), "");

    // A report inside the first millisecond divides by one; MB/s above a mebibyte.
    const DownloadStatistics fast = downloadStatistics(3 * 1048576, 6 * 1048576, 0);
    // 3 MiB in the assumed 1 ms is 3000 MiB/s. The remaining 3 MiB would take another millisecond,
    // which is less than a second and prints as zero.
    EXPECT_EQ(fast.unit, "MB/s");
    EXPECT_DOUBLE_EQ(fast.rate, 3000.0);
    EXPECT_EQ(fast.timeLeft, "00:00:00");
    EXPECT_TRUE(std::isfinite(fast.rate));
}

TEST(StatusWidgets, RolesAnimationsAndProgress)
{
    BrelPixmapStatusWidget status(nullptr, BrelPixmapStatusWidget::Okay);
    QSignalSpy changed(&status, &BrelPixmapStatusWidget::currentRoleChanged);
    ASSERT_TRUE(changed.isValid());
    // A strip is cut from top to bottom into equal square frames. 176 / 8 is exactly 22, while 180
    // / 8 is 22.5 and is rounded down, so both strips give 22 by 22 frames.
    QPixmap strip176(22, 176), strip180(22, 180);
    strip176.fill(Qt::red);
    strip180.fill(Qt::blue);
    status.setRoleAnimation(BrelPixmapStatusWidget::Busy, strip176, 8, 10.0);
    ASSERT_EQ(status.roleFrames(BrelPixmapStatusWidget::Busy).size(), 8);
    EXPECT_EQ(status.roleFrames(BrelPixmapStatusWidget::Busy).first().size(), QSize(22, 22));
    status.setRoleAnimation(BrelPixmapStatusWidget::Error, strip180, 8, 0.0);
    EXPECT_EQ(status.roleFrames(BrelPixmapStatusWidget::Error).last().size(), QSize(22, 22));
    status.setRoleAnimation(BrelPixmapStatusWidget::Okay, strip180, 0, 0.0); // counts as one frame
    EXPECT_EQ(status.roleFrames(BrelPixmapStatusWidget::Okay).size(), 1);

    status.setCurrentRole(BrelPixmapStatusWidget::Busy, "working");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(status.frameTimer().isActive());
    // The rate is in frames per second: 1000 / 10 gives 100 ms between frames.
    EXPECT_EQ(status.frameTimer().interval(), 100);
    // Calling the slot directly steps the animation without waiting. No events are processed in
    // between, so the real timer can't add a step and the index is exactly 2.
    status.timerTimeout();
    status.timerTimeout();
    EXPECT_EQ(status.frameIndex(), 2);
    status.setCurrentRole(BrelPixmapStatusWidget::Busy, "still working"); // same role: tool tip only
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(status.toolTip(), "still working");
    EXPECT_TRUE(status.frameTimer().isActive());
    EXPECT_EQ(status.frameIndex(), 2);
    status.setRoleAnimation(BrelPixmapStatusWidget::Busy, strip176, 8, 3.0); // replaced: back to frame 0
    EXPECT_EQ(status.frameIndex(), 0);
    // 1000 / 3 is cut down to 333. The 5000 frames per second below would give 0.2 ms; the
    // interval is held at 1, since a QTimer with interval 0 fires on each pass of the event loop.
    EXPECT_EQ(status.frameTimer().interval(), 333);
    status.setRoleAnimation(BrelPixmapStatusWidget::Busy, strip176, 8, 5000.0);
    EXPECT_EQ(status.frameTimer().interval(), 1);

    BrelProgressWidget progress;
    EXPECT_EQ(progress.size(), QSize(706, 23));
    EXPECT_FALSE(QPixmap(":/res/images/busy_icon.png").isNull());
    EXPECT_EQ(QPixmap(":/res/images/busy_icon.png").size(), QSize(22, 176));
    EXPECT_EQ(progress.statusWidget()->roleFrames(BrelPixmapStatusWidget::Busy).size(), 8);
    EXPECT_FALSE(progress.statusWidget()->roleFrames(BrelPixmapStatusWidget::Okay).first().isNull());
    EXPECT_FALSE(progress.statusWidget()->roleFrames(BrelPixmapStatusWidget::Error).first().isNull());

    progress.setCurrentProgress(0.5); // idle: nothing
    EXPECT_EQ(progress.progressBar()->value(), 0);
    progress.onFinish(); // idle: the role stays
    EXPECT_EQ(progress.statusWidget()->currentRole(), BrelPixmapStatusWidget::Okay);
    progress.start("go");
    EXPECT_EQ(progress.statusWidget()->currentRole(), BrelPixmapStatusWidget::Busy);
    EXPECT_TRUE(progress.progressBar()->isTextVisible());
    progress.setCurrentProgress(0.5);
    EXPECT_EQ(progress.progressBar()->value(), 50);
    // Values outside 0 to 1, NaN included, are ignored and not clamped: the bar stays at 50 and
    // jumps neither to 0 nor to 100.
    for (double bad : {std::nan(""), -0.1, 1.5, double(INFINITY)})
        progress.setCurrentProgress(bad);
    EXPECT_EQ(progress.progressBar()->value(), 50);
    progress.onFail();
    EXPECT_FALSE(progress.isRunning());
    EXPECT_EQ(progress.statusWidget()->currentRole(), BrelPixmapStatusWidget::Error);
    EXPECT_FALSE(progress.progressBar()->isTextVisible());
    progress.onFail(); // idle: ignored
    // The setting is made while idle and must outlast the next start, which would otherwise turn
    // the bar's text on as start("go") did.
    progress.setProgressTextVisible(false);
    progress.onStart();
    EXPECT_FALSE(progress.progressBar()->isTextVisible());
    progress.finish("done");
    EXPECT_EQ(progress.statusWidget()->currentRole(), BrelPixmapStatusWidget::Okay);
    EXPECT_EQ(progress.statusWidget()->toolTip(), "done");
}

namespace {

struct PanelFixture : ::testing::Test
{
    HttpsServer server;
    // The 5 extra bytes keep the length off any round buffer size, so a lost last piece would show
    // in the comparison.
    QByteArray body = updatetest::patternBytes(2 * 1024 * 1024 + 5);
    QTemporaryDir dir;

    void SetUp() override
    {
        UPDATETEST_START_SERVER(server);
        // The lambda is called on the spot and just builds the route value, so what the server
        // gets is settled before the test body runs.
        server.setRoute("/files/tool.deb", [this] { HttpsRoute r; r.body = body; return r; }());
        server.setRoute("/files/missing.deb", [] { HttpsRoute r; r.status = 404; r.body = "no"; return r; }());
        // A fatal failure in SetUp keeps the test body from running, so no test downloads into a
        // folder that doesn't exist.
        ASSERT_TRUE(dir.isValid());
    }
};

} // namespace

TEST_F(PanelFixture, DownloadsIntoTheFolderField)
{
    BrelQFileDownloaderWidget panel;
    QSignalSpy started(&panel, &BrelQFileDownloaderWidget::startDownload);
    QSignalSpy done(&panel, &BrelQFileDownloaderWidget::downloaded);
    const QString folder = dir.path() + "/new/sub"; // made when missing
    panel.targetFolderField()->setText(folder);
    panel.start(); // no URL: ignored
    EXPECT_FALSE(panel.isDownloading());
    panel.setUrl(server.url("/files/tool.deb"));
    panel.start();
    // The second call comes while the first download is running and must have no effect, which the
    // single started signal and the single logged request confirm.
    panel.start(); // one download at a time
    ASSERT_TRUE(updatetest::waitFor([&done] { return done.count() > 0; }));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(server.requestLog().size(), 1);
    EXPECT_EQ(panel.downloadedFilePath(), folder + "/tool.deb");
    QFile saved(panel.downloadedFilePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), body);
    // The digest is reported as lower-case hex, the form toHex() produces, so a plain string
    // comparison is enough.
    EXPECT_EQ(panel.downloadedSha256(),
              QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
    EXPECT_FALSE(panel.isDownloading());
    EXPECT_FALSE(panel.progressWidget()->isRunning());
    for (QLabel *l : {panel.fileSizeLabel(), panel.downloadedLabel(), panel.transferRateLabel(), panel.timeLeftLabel()})
        EXPECT_EQ(l->text(), "");
}

TEST_F(PanelFixture, ErrorsShowInTimeLeft)
{
    BrelQFileDownloaderWidget panel;
    QSignalSpy done(&panel, &BrelQFileDownloaderWidget::downloaded);
    panel.targetFolderField()->setText(dir.path());
    panel.setUrl(server.url("/files/missing.deb"));
    panel.start();
    // A failed download emits no downloaded signal, so the label is the thing to wait for.
    ASSERT_TRUE(updatetest::waitFor([&panel] { return panel.timeLeftLabel()->text() == "Error"; }));
    EXPECT_FALSE(panel.timeLeftLabel()->toolTip().isEmpty());
    EXPECT_FALSE(panel.isDownloading());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(updatetest::entries(dir.path()), QStringList());
    panel.abort(); // idle: only clears
    EXPECT_EQ(panel.timeLeftLabel()->text(), "");
    EXPECT_EQ(done.count(), 0);

    // A later download that succeeds leaves no stale "Error" tool tip behind.
    panel.start();
    ASSERT_TRUE(updatetest::waitFor([&panel] { return panel.timeLeftLabel()->text() == "Error"; }));
    panel.setUrl(server.url("/files/tool.deb"));
    panel.start();
    ASSERT_TRUE(updatetest::waitFor([&done] { return done.count() > 0; }));
    EXPECT_EQ(panel.timeLeftLabel()->text(), "");
    EXPECT_EQ(panel.timeLeftLabel()->toolTip(), "");
}

// The tool tip of "Error" says what happened: a full disk names the folder (never
// the hidden part file), a stall says so (not Qt's "Operation canceled", which
// reads as if the user had cancelled).
TEST_F(PanelFixture, InstallerFailuresSayWhatHappened)
{
    // A small disk of our own; the body (2 MiB) does not fit.
    const QString disk = dir.path() + "/disk";
    QDir().mkpath(disk);
    // Mounting needs privileges the test run may lack. A refusal is remembered, and only the
    // full-disk case is left out then.
    const bool mounted = ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=512k") == 0;
    // Read right after the mount, because later calls may overwrite errno before the message is
    // printed.
    const int mountError = errno;
    HttpsRoute stall;
    stall.body = body.left(64 * 1024);
    stall.mode = HttpsRoute::Stall;
    server.setRoute("/files/stall.deb", stall);
    struct Case
    {
        const char *name;
        QString folder, path;
        QString reason;
    } cases[] = {
        {"full disk", disk + "/updates", "/files/tool.deb",
         "There is not enough space in " + disk + "/updates for the update."},
        {"stall", dir.path() + "/stall", "/files/stall.deb", "The transfer stalled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!mounted && c.folder.startsWith(disk)) {
            std::cerr << "full-disk case skipped: mounting a tmpfs is not permitted here ("
                      << std::strerror(mountError) << ")" << std::endl;
            continue;
        }
        BrelQFileDownloaderWidget panel;
        // With 300 ms allowed, the stall case fails soon and within the wait below.
        panel.transferTimeoutMs = 300;
        panel.targetFolderField()->setText(c.folder);
        panel.setUrl(server.url(c.path));
        panel.start();
        ASSERT_TRUE(updatetest::waitFor([&panel] { return panel.timeLeftLabel()->text() == "Error"; }));
        // The tool tip is rich text. Reading it through a QTextDocument removes tags and entities,
        // so the folder name is compared as the user sees it.
        QTextDocument tip;
        tip.setHtml(panel.timeLeftLabel()->toolTip());
        EXPECT_EQ(tip.toPlainText(), c.reason);
        EXPECT_EQ(updatetest::entries(c.folder), QStringList());
    }
    // MNT_DETACH takes the mount out of the tree even if something still holds it busy. It has to
    // be gone before the fixture removes its temporary folder, which contains the mount point.
    if (mounted)
        ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH);
}

TEST_F(PanelFixture, TheFolderIsARealFullPath)
{
    const QString home = dir.path() + "/home";
    QDir().mkpath(home);
    const QString plainFile = qvtest::writeFile(dir.path() + "/plain", "x");
    // The environment belongs to the whole process, so HOME is kept and put back after the loop.
    // Meanwhile "~" leads into the temporary folder and not into the real home.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    struct Case
    {
        const char *name;
        QString text;
        QString savedTo; // "" refused
        QString reason;
    } cases[] = {
        {"empty", "", "", "Please choose a folder to download the update to."},
        {"blank", "  ", "", "Please choose a folder to download the update to."},
        {"relative", "x", "", "The download folder must be a full path: x"},
        {"dot relative", "./x", "", "The download folder must be a full path: ./x"},
        {"tilde", "~/x", home + "/x/tool.deb", ""},
        {"tilde alone", "~", home + "/tool.deb", ""},
        {"a file in its place", plainFile, "", "The download folder can't be created: " + plainFile},
        {"full path", dir.path() + "/full/", dir.path() + "/full/tool.deb", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BrelQFileDownloaderWidget panel;
        QSignalSpy refused(&panel, &BrelQFileDownloaderWidget::refused);
        QSignalSpy done(&panel, &BrelQFileDownloaderWidget::downloaded);
        // The server is shared by all rows and its log keeps growing, so a refusal is measured
        // against the count before this row.
        const int requests = server.requestLog().size();
        panel.targetFolderField()->setText(c.text);
        panel.setUrl(server.url("/files/tool.deb"));
        panel.start();
        if (c.savedTo.isEmpty()) {
            // The refusal is emitted from within start(), so it is checked without waiting.
            ASSERT_EQ(refused.count(), 1);
            EXPECT_EQ(refused.at(0).at(0).toString(), c.reason);
            EXPECT_FALSE(panel.isDownloading());
            // The condition is never true: this only runs the event loop for 300 ms, giving a
            // request that was sent by mistake time to reach the log.
            updatetest::waitFor([] { return false; }, 300);
            EXPECT_EQ(server.requestLog().size(), requests);
            EXPECT_EQ(done.count(), 0);
        } else {
            ASSERT_TRUE(updatetest::waitFor([&done] { return done.count() > 0; }));
            EXPECT_EQ(refused.count(), 0);
            EXPECT_EQ(panel.downloadedFilePath(), c.savedTo);
            EXPECT_EQ(QFileInfo(c.savedTo).size(), body.size());
        }
    }
    qputenv("HOME", savedHome);
    // A "~" taken literally would have become a folder of that name under the current directory.
    EXPECT_EQ(updatetest::entries(QDir::currentPath()).filter("~").size(), 0);
    // Only the accepted rows and the test's own setup have left entries here; a refused row must
    // not create its folder.
    EXPECT_EQ(updatetest::entries(dir.path()), (QStringList{"full", "home", "plain"}));
}

TEST_F(PanelFixture, ASlotOnDownloadedMayStartTheNextDownload)
{
    BrelQFileDownloaderWidget panel;
    panel.targetFolderField()->setText(dir.path());
    panel.setUrl(server.url("/files/tool.deb"));
    QStringList paths;
    // The slot calls start() while the signal is still being delivered, so the panel must already
    // count as idle when it emits. The size check stops the chain after the second file.
    QObject::connect(&panel, &BrelQFileDownloaderWidget::downloaded, [&] {
        paths.append(panel.downloadedFilePath());
        if (paths.size() == 1)
            panel.start();
    });
    panel.start();
    ASSERT_TRUE(updatetest::waitFor([&paths] { return paths.size() == 2; }));
    // The second download finds tool.deb in place and takes a numbered name instead of overwriting
    // it.
    EXPECT_EQ(paths, (QStringList{dir.path() + "/tool.deb", dir.path() + "/tool.0.deb"}));
}

TEST_F(PanelFixture, AbortCancelsAndLeavesNoFile)
{
    server.setRoute("/files/slow.deb", [this] {
        HttpsRoute r;
        r.body = body;
        r.mode = HttpsRoute::Stall;
        return r;
    }());
    BrelQFileDownloaderWidget panel;
    QSignalSpy done(&panel, &BrelQFileDownloaderWidget::downloaded);
    panel.targetFolderField()->setText(dir.path());
    panel.setUrl(server.url("/files/slow.deb"));
    panel.start();
    // Text in this label means that a progress report has arrived, so the abort below hits a
    // transfer under way and not one still connecting.
    ASSERT_TRUE(updatetest::waitFor([&panel] { return !panel.downloadedLabel()->text().isEmpty(); }));
    EXPECT_TRUE(panel.progressWidget()->isRunning());
    EXPECT_TRUE(panel.isDownloading());
    EXPECT_EQ(panel.fileSizeLabel()->text(), formatByteSize(quint64(body.size())));
    EXPECT_TRUE(panel.downloadedLabel()->text().contains(" % )"));
    EXPECT_FALSE(panel.transferRateLabel()->text().isEmpty());
    panel.abort();
    // The second call finds nothing running and must do no harm.
    panel.abort();
    updatetest::waitFor([] { return false; }, 300);
    EXPECT_FALSE(panel.isDownloading());
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(panel.downloadedLabel()->text(), "");
    EXPECT_EQ(updatetest::entries(dir.path()), QStringList());
}

TEST(DownloadPanel, BrowseAndLastDirectory)
{
    BrelQFileDownloaderWidget panel;
    const QString before = panel.targetFolderField()->text();
    const QString chosen = qvtest::makeTempDir("chosen");
    QString askedIn, caption;
    QString answer;
    // This hook stands in for the folder dialog, which would block the test. It records what it
    // was asked and returns answer, where an empty string means that the user cancelled.
    panel.chooseDirectory = [&](QWidget *parent, const QString &c, const QString &start) {
        EXPECT_EQ(parent, &panel);
        caption = c;
        askedIn = start;
        return answer;
    };
    setLastDirectory(qvtest::makeTempDir("last"));
    const QString last = lastDirectory();
    QPushButton *browse = nullptr;
    // The button is looked up by its caption, mnemonic included, so changing that text breaks the
    // lookup.
    for (QPushButton *b : panel.findChildren<QPushButton *>())
        if (b->text() == "&Browse...")
            browse = b;
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->toolTip(), "Select download directory");
    // With answer still empty, neither the field nor the remembered folder may change.
    browse->click(); // cancelled
    EXPECT_EQ(caption, "Open Directory");
    EXPECT_EQ(askedIn, last);
    EXPECT_EQ(panel.targetFolderField()->text(), before);
    EXPECT_EQ(lastDirectory(), last);
    answer = chosen;
    browse->click();
    EXPECT_EQ(panel.targetFolderField()->text(), chosen);
    EXPECT_EQ(lastDirectory(), chosen);

    setLastDirectory(qvtest::writeFile(chosen + "/file.txt", "x")); // a file: its folder
    EXPECT_EQ(lastDirectory(), chosen);
}
