// Hostile release notes, from the check's start to the shown "Software Update" window.
//
//   bench_release_notes [--workdir DIR] [--small] [--check]
//
// The tests' local HTTPS server (its own thread, its test CA trusted in this process
// only) serves an updater file offering a newer version and, as its notes, each
// page of the release-notes window's start-up test: the hostile pages (resources,
// nesting, a 100 000-cell row), the pages that cost the parser or the layout most
// (tests/support/notespages.h: attributes, long words, entities, nested and wide
// tables, pre newlines, thousands of one-character spans and links, astral
// characters at the breaks), and last the tag of 100 000 attributes after a
// comment ended by "--!>". The parse runs in the file service's worker, as the
// program's. Per page three runs (one with --small) of a fresh window: start(),
// until the window is shown with its notes laid out and painted. A 0 ms timer on
// the GUI thread records the largest gap between two turns of the event loop.
// Target: every run of every page within 1 s, and no gap over 200 ms; --check
// exits 1 when one is over.
#include "fileservice/zelfileservice.h"
#include "fileservice/zelfsroads.h"
#include "benchcommon.h"
#include "httpsserver.h"
#include "notespages.h"

#include "update/brelcheckforupdate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <malloc.h>
#include <sys/stat.h>

using namespace BRELLIK_NAMESPACE;

namespace {

struct Run
{
    bool ok = false;
    double seconds = 0.0;
    double largestGapSeconds = 0.0;
    double growthBytes = 0.0;
};

Run showOnce(const QUrl &updaterUrl)
{
    malloc_trim(0);
    qvbench::resetPeakRss();
    const long before = qvbench::procStatusKb("VmRSS:");
    Run run;
    {
        BrelCheckForUpdate window(updaterUrl);
        QElapsedTimer clock, sinceTurn;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            run.largestGapSeconds = std::max(run.largestGapSeconds, sinceTurn.nsecsElapsed() / 1e9);
            sinceTurn.restart();
        });
        clock.start();
        sinceTurn.start();
        turns.start();
        window.start();
        while (!window.isVisible() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        window.releaseNotesBrowser()->document()->documentLayout()->documentSize();
        window.repaint();
        QCoreApplication::processEvents();
        run.largestGapSeconds = std::max(run.largestGapSeconds, sinceTurn.nsecsElapsed() / 1e9);
        run.seconds = clock.nsecsElapsed() / 1e9;
        run.ok = window.isVisible();
    }
    run.growthBytes = double(qvbench::procStatusKb("VmHWM:") - before) * 1024.0;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    qvbench::PlainArgs args;
    args.workdir = QDir::tempPath().toStdString() + "/qv-bench-release-notes";
    if (!qvbench::parsePlainArgs(argc, argv, "bench_release_notes", args))
        return 2;
    const std::string &workdir = args.workdir;
    const bool small = args.small, check = args.check;
    const QString work = QString::fromStdString(workdir);
    QDir().mkpath(work + "/config");
    // The window reads and writes settings: a throw-away store, the start-up check off.
    qputenv("XDG_CONFIG_HOME", (work + "/config").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QV_TEST_CERTS", QByteArray::fromStdString(workdir + "/certs"));
    QApplication app(argc, argv);
    app.setApplicationName("Quorvane Viewer");
    app.setApplicationVersion("1.0");
    QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
    QSettings().remove("CheckForUpdate/Date");
    BrelCheckForUpdate::checkDelayMs = 0;
    BrelCheckForUpdate::execMessageBox = [](QMessageBox &) { return int(QMessageBox::Ok); };
    // As the program parses: in a worker of the file service, killed at the deadline.
    BrelCheckForUpdate::parseReleaseNotes = [](const QByteArray &page, QByteArray &modelBytes,
                                               const std::function<void()> &started) {
        return TVX::zelFsParseReleaseNotes(page, BrelCheckForUpdate::notesParseDeadlineMs, modelBytes, started);
    };
    TVX::zelFileService::instance().start();
    if (QProcess::execute("sh", {QStringLiteral(QV_HTTPS_SUPPORT_DIR) + "/make-test-certs.sh", work + "/certs"}) != 0 ||
        !qvtest::HttpsServer::trustTestCa()) {
        std::cerr << "no test certificates (is openssl installed?)" << std::endl;
        return 1;
    }
    qvtest::HttpsServerThread server;
    if (!server.listening()) {
        std::cerr << "the local server did not start" << std::endl;
        return 1;
    }
    const QByteArray head = "<h1>Changes</h1>";
    const QByteArray fifo = QFile::encodeName(work + "/pipe"), png = QFile::encodeName(work + "/big.png");
    ::mkfifo(fifo.constData(), 0600);
    QImage big(200, 100, QImage::Format_RGB32);
    big.fill(Qt::red);
    big.save(work + "/big.png");
    struct Page
    {
        const char *name;
        QByteArray notes;
    };
    QList<Page> pages = {
        {"image of /dev/zero", head + "<img src=\"file:///dev/zero\"><img src=\"/dev/zero\">"},
        {"image of a FIFO", head + "<img src=\"" + fifo + "\"><img src=\"file://" + fifo + "\">"},
        {"local PNG", head + "<img src=\"" + png + "\"><p><img src=\"big.png\" width=50>"},
        {"resource icon", head + "<img src=\":/res/images/okay_icon.png\">"},
        {"style sheet", "<link rel=\"stylesheet\" href=\"file://" + png + "\">" + head +
                            "<p style=\"background-image: url(" + png + ")\">x"},
        {"10 000 nested tables", head + qvtest::notesRepeated("<table><tr><td>", 10000) + "x"},
        {"100 000 unclosed <b>", head + qvtest::notesRepeated("<b>", 100000) + "x"},
        {"10 000 nested lists", head + qvtest::notesRepeated("<ul><li>", 10000) + "x"},
        {"100 000-cell row", head + "<table><tr>" + qvtest::notesRepeated("<td>x", 100000)},
    };
    for (const qvtest::NotesPage &page : qvtest::notesLayoutPages())
        pages.append({page.name, page.html});
    const qvtest::NotesPage endless = qvtest::notesEndlessAttributesPage();
    pages.append({endless.name, endless.html});
    const QUrl updaterUrl = server.server().url("/updater.xml");
    qvtest::HttpsRoute updater;
    updater.body = "<?xml version=\"1.0\"?>\n<Application><Program_Name>Quorvane Viewer</Program_Name>"
                   "<Program_Version>99.0</Program_Version><Changelog_File_URL>" +
                   server.server().url("/notes.html").toString().toHtmlEscaped().toUtf8() +
                   "</Changelog_File_URL></Application>\n";
    server.server().setRoute("/updater.xml", updater);

    // One untimed warm-up: the first TLS set-up, fonts and window.
    qvtest::HttpsRoute notes;
    notes.body = "<h1>Warm-up</h1>";
    server.server().setRoute("/notes.html", notes);
    showOnce(updaterUrl);

    const int runs = small ? 1 : 3;
    const double mb = 1024.0 * 1024.0;
    double worst = 0.0, worstGap = 0.0;
    std::printf("%-52s %8s %12s %12s %12s\n", "notes page", "bytes", "max s", "max gap s", "peak RSS +MB");
    for (const auto &page : pages) {
        notes.body = page.notes;
        server.server().setRoute("/notes.html", notes);
        double seconds = 0.0, gap = 0.0, growth = 0.0;
        for (int i = 0; i < runs; ++i) {
            const Run r = showOnce(updaterUrl);
            if (!r.ok) {
                std::cerr << page.name << ": the window did not appear" << std::endl;
                return 1;
            }
            seconds = std::max(seconds, r.seconds);
            gap = std::max(gap, r.largestGapSeconds);
            growth = std::max(growth, r.growthBytes);
        }
        worst = std::max(worst, seconds);
        worstGap = std::max(worstGap, gap);
        std::printf("%-52s %8d %12.3f %12.3f %12.1f\n", page.name, int(page.notes.size()), seconds, gap, growth / mb);
    }
    std::printf("slowest run %.3f s (target <= 1 s), largest GUI-thread gap %.3f s (target <= 0.2 s), %d runs per "
                "page\n",
                worst, worstGap, runs);
    if (check && (worst > 1.0 || worstGap > 0.2)) {
        std::cerr << "target missed" << std::endl;
        return 1;
    }
    return 0;
}
