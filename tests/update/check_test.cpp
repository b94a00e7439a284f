/*
 * Runs the update window against a local HTTPS server and checks what it requests, shows, asks,
 * saves and opens. Most tests publish an updater file, build a window on its address, call start()
 * or let the start-up check run, then wait for updateAvailable or for a recorded message box. The
 * fixture swaps the class's static hooks for message boxes, URL opening and the date, so nothing
 * modal blocks the event loop and "today" is fixed. Routes and settings have to be in place before
 * the window is built, because its constructor decides whether to check at start-up.
 */
#include "update/brelcheckforupdate.h"
#include "update/brelqfiledownloader.h"
#include "update/brelqfiledownloaderwidget.h"

#include "testsupport.h"
#include "updatetestutil.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace BRELLIK_NAMESPACE;
using qvtest::HttpsRoute;
using qvtest::HttpsServer;

namespace {

// Receives what QDesktopServices would open for file: URLs.
class OpenRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name "open" through the meta-object system, so it must
    // remain a slot taking one QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

// What a message box held at the moment it would have been shown, copied so that tests can look at
// it after the box itself is gone.
struct Box
{
    QString title, text;
    bool parentless;
    QMessageBox::StandardButtons buttons;
    Qt::TextFormat format;
    QMessageBox::Icon icon;
};

// A stand-in main window that counts how often it is asked to close.
class FakeMainWindow : public QMainWindow
{
public:
    int closes = 0;
    // No test hands this window to the updater, so it can only be found among the application's
    // own windows; the object name marks it.
    FakeMainWindow() { setObjectName("AppMainWindow"); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Counted before accepting, so each close request adds one. Accepting lets the close go
        // ahead.
        ++closes;
        event->accept();
    }
};

// The values of one updater file. The defaults describe a stable 1.1, newer than the installed
// 1.0.1106; the addresses and the hash stay empty until newerOffer fills them.
struct Offer
{
    QString name = "Quorvane Viewer";
    QString version = "1.1";
    QString status = "Stable";
    QString downloadUrl;
    QString sha;
    QString notesUrl;
};

// Turns an offer into the XML the updater reads. The release date is fixed at 28 February 2020,
// which the labels test expects back as "2020-02-28".
QByteArray updaterFile(const Offer &o)
{
    // Escaping keeps markup in a value as text: "<b>x</b>" is sent as "&lt;b&gt;x&lt;/b&gt;", so
    // it doesn't turn into child elements of the XML.
    auto esc = [](const QString &t) { return t.toHtmlEscaped().toUtf8(); };
    return "<?xml version=\"1.0\"?>\n<Application>\n"
           "  <Program_Name>" + esc(o.name) + "</Program_Name>\n"
           "  <Program_Version>" + esc(o.version) + "</Program_Version>\n"
           "  <Program_Release_Status>" + esc(o.status) + "</Program_Release_Status>\n"
           "  <Program_Release_Year>2020</Program_Release_Year>\n"
           "  <Program_Release_Month>02</Program_Release_Month>\n"
           "  <Program_Release_Day>28</Program_Release_Day>\n"
           "  <Primary_Download_URL>" + esc(o.downloadUrl) + "</Primary_Download_URL>\n"
           "  <Primary_Download_SHA256>" + esc(o.sha) + "</Primary_Download_SHA256>\n"
           "  <Changelog_File_URL>" + esc(o.notesUrl) + "</Changelog_File_URL>\n"
           "</Application>\n";
}

// A route that answers with these bytes and leaves the other fields at their defaults; callers
// then change status, mode or headers on the returned copy.
HttpsRoute body(const QByteArray &bytes)
{
    HttpsRoute r;
    r.body = bytes;
    return r;
}

// Gives 64 lower-case hex digits.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Gives each test its own server, recorders and installer, and points the updater's static hooks
// at them. The hooks capture this, so they must not outlive the fixture.
struct CheckFixture : ::testing::Test
{
    HttpsServer server;
    QList<Box> boxes;
    // The button every recorded box "returns". The hook reads it at the time of the call, so a
    // test can change it between cases.
    int answer = QMessageBox::Yes;
    QList<QUrl> opened;
    QTemporaryDir dir;
    // These 307200 bytes are both served and hashed, so an offer from newerOffer verifies unless a
    // test changes its hash.
    const QByteArray installer = updatetest::patternBytes(300 * 1024, 7);

    void SetUp() override
    {
        // Comes first because the route and the addresses the tests build need the running server.
        UPDATETEST_START_SERVER(server);
        ASSERT_TRUE(dir.isValid());
        // Short limits keep the failure cases quick: a check starts after 10 ms, and the 600 ms
        // transfer and 1500 ms overall limits run out within the waits the tests use.
        BrelCheckForUpdate::checkDelayMs = 10;
        BrelCheckForUpdate::transferTimeoutMs = 600;
        BrelCheckForUpdate::deadlineMs = 1500;
        // Records the box and answers at once instead of running its modal loop, which would block
        // the test.
        BrelCheckForUpdate::execMessageBox = [this](QMessageBox &box) {
            boxes.append({box.windowTitle(), box.text(), box.parent() == nullptr, box.standardButtons(),
                          box.textFormat(), box.icon()});
            return answer;
        };
        BrelCheckForUpdate::openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        // Fixes today as 28 February of a leap year, so reminder results don't depend on when the
        // tests run.
        BrelCheckForUpdate::currentDate = [] { return QDate(2020, 2, 28); };
        // With the start-up check off and no reminder date, a new window sends nothing until
        // start() is called.
        QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
        QSettings().remove("CheckForUpdate/Date");
        // The notes name a local file, an image on another port and an image on this server. A
        // fetch of the last one would show up in this server's log.
        server.setRoute("/notes.html",
                        body("<h1>Notes</h1><p><a href=\"file:///etc/passwd\">local</a>"
                             "<img src=\"https://127.0.0.1:1/pixel.png\"><img src=\"/tracker.png\"></p>"));
    }

    // The hooks and limits are static and the settings are stored on disk, so both would carry
    // over into later tests. The hooks are cleared while the fixture they capture still exists.
    void TearDown() override
    {
        BrelCheckForUpdate::execMessageBox = nullptr;
        BrelCheckForUpdate::openUrl = nullptr;
        BrelCheckForUpdate::currentDate = nullptr;
        BrelCheckForUpdate::checkDelayMs = 1000;
        BrelCheckForUpdate::transferTimeoutMs = 30000;
        BrelCheckForUpdate::deadlineMs = 60000;
        QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
        QSettings().remove("CheckForUpdate/Date");
    }

    // An offer that should pass every check: newer version, https addresses and the right hash.
    Offer newerOffer(const QString &file = "/files/setup.deb")
    {
        Offer o;
        // Fully encoded, so that spaces and other special characters in the file name survive the
        // trip through the XML as a valid address.
        o.downloadUrl = server.url(file).toString(QUrl::FullyEncoded);
        // Upper case here, while sha256() gives lower case, so installs in these tests also show
        // that the comparison ignores case.
        o.sha = sha256(installer).toUpper();
        o.notesUrl = server.url("/notes.html").toString();
        return o;
    }

    // Sets the route at /updater.xml again, so a test can call this between windows to change what
    // the next check reads.
    void serveOffer(const Offer &o) { server.setRoute("/updater.xml", body(updaterFile(o))); }

    // Counts log lines that end in a space and exactly this path. The path is escaped so its dots
    // match only dots, and the leading space keeps "/a/notes.html" from counting as "/notes.html".
    // The count runs from the server's start, so tests with several rounds compare it with an
    // earlier value.
    int requestsFor(const QString &path) const
    {
        return server.requestLog().filter(QRegularExpression(" " + QRegularExpression::escape(path) + "$")).size();
    }

    // Runs events for a while: long enough for a check to have finished.
    static void settle(int ms = 1500) { updatetest::waitFor([] { return false; }, ms); }
};

} // namespace

// These three decisions are static functions of their arguments, so no server, window or fixture
// is needed.
TEST(UpdateDecisions, VersionsRemindersAndServers)
{
    struct V
    {
        const char *offered, *installed;
        bool newer;
    } versions[] = {
        {"1.0.1106", "1.0.1106", false}, {"1.1", "1.0.1106", true},      {"2.0", "1.0.1106", true},
        {"10.0.0", "1.0.1106", true},    {"1.0.1105", "1.0.1106", false}, {" 1.0.1200 ", "1.0.1106", true},
        {"1.0.1106a", "1.0.1106", false}, {"", "1.0.1106", false},        {"1.0.1200", "", false},
        {"abc", "1.0.1106", false},        {"+2", "1.0.1106", false},        {"2.0-beta", "1.0.1106", false},
        {"1.0.1106.0", "1.0.1106", false}, {"1.0.1106.0.1", "1.0.1106", true}, {"1.0.1200", "1.0.1106.0", true},
        {"2..0", "1.0.1106", false},       {"1.0.", "1.0.1106", false},     {"99999999999", "1.0.1106", false},
        {"٢.0", "1.0.1106", false},
    };
    // Parts compare as numbers, so 10.0.0 beats 1.0.1106, and missing parts count as zero:
    // 1.0.1106.0 equals 1.0.1106, but 1.0.1106.0.1 is newer by its fifth part. Surrounding spaces
    // are allowed. An empty text on either side, a suffix, a sign, an empty part, a non-ASCII
    // digit or a number too big for 32 bits gives false.
    for (const V &v : versions)
        EXPECT_EQ(BrelCheckForUpdate::isNewerVersion(v.offered, v.installed), v.newer) << v.offered;

    const QDate today(2020, 2, 28);
    struct R
    {
        const char *date;
        bool due;
    } reminders[] = {{"", false}, {"garbage", false}, {"27/02/2020", true}, {"28/02/2020", true},
                     {"29/02/2020", false}, {"31/02/2020", false}};
    // Dates are day/month/year. A reminder is due on its day and after it, so the 27th and the
    // 28th count and the 29th doesn't. Text that is no real date, such as 31/02/2020, is never
    // due.
    for (const R &r : reminders)
        EXPECT_EQ(BrelCheckForUpdate::reminderDue(r.date, today), r.due) << r.date;

    struct S
    {
        const char *text;
        const char *accepted; // "" refused
    } servers[] = {
        {"https://updates.example", "https://updates.example"},
        {"https://updates.example/", "https://updates.example"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"http://updates.example", ""},
        {"https://user:pw@updates.example", ""},
        {"https://updates.example/mirror", ""},
        {"https://updates.example/?q=1", ""},
        {"https://updates.example/#f", ""},
        {"not a url", ""},
        {"https://", ""},
        {"", ""},
    };
    // Only a bare https origin is accepted, with an optional port, and a lone trailing slash is
    // dropped. A user name, path, query or fragment refuses the whole address, which shows as an
    // empty QUrl.
    for (const S &s : servers)
        EXPECT_EQ(BrelCheckForUpdate::acceptedServerUrl(s.text).toString(), QString(s.accepted)) << s.text;
}

TEST_F(CheckFixture, NewerVersionShowsPlainLabelsAndNotes)
{
    Offer o = newerOffer();
    // Markup in a server value, to show below that the label displays it letter for letter.
    o.status = "<b>x</b>";
    serveOffer(o);
    BrelCheckForUpdate window(server.url("/updater.xml"));
    QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
    EXPECT_EQ(window.windowTitle(), "Software Update");
    EXPECT_EQ(window.size(), QSize(600, 500));
    EXPECT_FALSE(window.isVisible());
    window.start();
    ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
    // Keeps events running after the signal, so that a second signal or a late image request would
    // be noticed.
    settle(300);
    EXPECT_EQ(available.count(), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.releaseNotesGroup()->isVisible());
    EXPECT_FALSE(window.downloadGroup()->isVisible());
    EXPECT_EQ(window.installedVersionLabel()->text(), "1.0.1106");
    EXPECT_EQ(window.availableVersionLabel()->text(), "1.1");
    // 75 is QFont::Bold on Qt 5's weight scale.
    EXPECT_EQ(window.availableVersionLabel()->font().weight(), 75);
    EXPECT_EQ(window.releaseDateLabel()->text(), "2020-02-28");
    EXPECT_EQ(window.releaseStatusLabel()->text(), "<b>x</b>");
    for (QLabel *l : {window.installedVersionLabel(), window.availableVersionLabel(), window.releaseDateLabel(),
                      window.releaseStatusLabel()})
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_TRUE(window.releaseNotesBrowser()->toPlainText().contains("Notes"));
    EXPECT_EQ(window.downloadPanel()->url(), QUrl(o.downloadUrl));
    EXPECT_TRUE(boxes.isEmpty());

    // The notes load nothing they name, and only http(s) links open.
    EXPECT_EQ(requestsFor("/tracker.png"), 0);
    // Emitting the browser's signal stands for a user's click. Both links go through the same
    // handler, and only the https one may reach openUrl.
    emit window.releaseNotesBrowser()->anchorClicked(QUrl("file:///etc/passwd"));
    emit window.releaseNotesBrowser()->anchorClicked(QUrl("https://www.example.org/changes"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://www.example.org/changes")});
    // Every request the check made has to be a GET.
    for (const QString &line : server.requestLog())
        EXPECT_TRUE(line.startsWith("127.0.0.1 GET ")) << line.toStdString();
}

TEST_F(CheckFixture, UpToDateSpeaksOnlyWhenAsked)
{
    Offer same = newerOffer();
    // The same version as the installed one, so there is nothing to offer.
    same.version = "1.0.1106";
    serveOffer(same);
    {
        QSettings().setValue("CheckForUpdate/CheckOnStartup", true); // a silent check at once
        BrelCheckForUpdate window(server.url("/updater.xml"));
        // Waits the full time instead of for an event, since the point is that no box appears.
        settle();
        EXPECT_EQ(requestsFor("/updater.xml"), 1);
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_FALSE(window.isVisible());
        // Turned off again so that the window built later in this test doesn't check on its own.
        QSettings().setValue("CheckForUpdate/CheckOnStartup", false);

        // The same window and the same answer as the silent check; only the explicit request makes
        // it speak.
        window.start();
        ASSERT_TRUE(updatetest::waitFor([this] { return !boxes.isEmpty(); }));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "Software Update");
        EXPECT_TRUE(boxes[0].parentless);
        EXPECT_EQ(boxes[0].text, "You are up to date!\n\nQuorvane Viewer 1.0.1106 is currently the newest version\n"
                                 "available. Please check back again for updates at\na later time.");
        EXPECT_FALSE(window.isVisible());
    }

    // A name differing in case: another program's file; when asked, the check says so.
    Offer other = newerOffer();
    other.name = "quorvane viewer";
    serveOffer(other);
    boxes.clear();
    BrelCheckForUpdate window(server.url("/updater.xml"));
    window.start();
    // Runs the full time instead of stopping at the first box, so a second box would be counted
    // too.
    settle();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Couldn't check for updates: the update information is for another program");
    EXPECT_FALSE(window.isVisible());
    // The name is judged before the notes are requested.
    EXPECT_EQ(requestsFor("/notes.html"), 0);
}

TEST_F(CheckFixture, OnlyHttpsAndHashedOffersAreFetched)
{
    // A plain-http updater address is never fetched.
    QUrl http = server.url("/updater.xml");
    // Only the scheme changes; host, port and path still point at the running server.
    http.setScheme("http");
    serveOffer(newerOffer());
    {
        BrelCheckForUpdate window(http);
        window.start();
        settle(500);
        EXPECT_TRUE(server.requestLog().isEmpty());
    }
    // http notes: not fetched; the offer is shown without them (see below).
    Offer o = newerOffer();
    QUrl notes = server.url("/notes.html");
    notes.setScheme("http");
    o.notesUrl = notes.toString();
    serveOffer(o);
    {
        BrelCheckForUpdate window(server.url("/updater.xml"));
        window.start();
        settle();
        EXPECT_EQ(requestsFor("/notes.html"), 0);
    }
    // No hash, a malformed one or an http installer: shown, nothing to install, and
    // "Install Update" (still enabled) says why, once per press.
    struct Case
    {
        const char *name;
        const char *sha;     // nullptr: the right one
        bool httpInstaller;
        const char *reason;
    } cases[] = {
        {"no hash", "", false, "This update can't be installed: it has no valid SHA-256 checksum to verify it by."},
        {"short hash", "abc", false,
         "This update can't be installed: it has no valid SHA-256 checksum to verify it by."},
        {"http installer", nullptr, true, "This update can't be installed: it names no https download address."},
        {"no installer", nullptr, false, "This update can't be installed: it names no https download address."},
    };
    // Each round spoils one part of a good offer. The offer is still announced, but the panel gets
    // no address, so pressing the button can only explain.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        Offer p = newerOffer();
        // A null pointer keeps the right hash, while "" is not null and so replaces it with an
        // empty one.
        if (c.sha)
            p.sha = c.sha;
        if (c.httpInstaller)
            p.downloadUrl.replace("https:", "http:");
        if (QString(c.name) == "no installer")
            p.downloadUrl.clear();
        serveOffer(p);
        BrelCheckForUpdate window(server.url("/updater.xml"));
        QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
        window.start();
        ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
        // The address is withheld for a bad hash as well, even though the address itself is valid
        // in those cases.
        EXPECT_TRUE(window.downloadPanel()->url().isEmpty());
        EXPECT_TRUE(window.installButton()->isEnabled());
        window.installButton()->click();
        // Gives a wrongly started download time to reach the server's log.
        settle(400);
        EXPECT_EQ(requestsFor("/files/setup.deb"), 0);
        EXPECT_FALSE(window.downloadGroup()->isVisible());
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, QString(c.reason));
        EXPECT_EQ(boxes[0].title, "Software Update");
        // A second press adds exactly one more box, so the total goes from one to two.
        window.installButton()->click();
        EXPECT_EQ(boxes.size(), 2);
    }
}

TEST_F(CheckFixture, AManualCheckAlwaysAnswersAndTheStartupCheckStaysSilent)
{
    HttpsServer untrusted(HttpsServer::Identity::SelfSigned);
    UPDATETEST_START_SERVER(untrusted);
    // The offer itself is good, so only the certificate can be the reason for the refusal.
    untrusted.setRoute("/updater.xml", body(updaterFile(newerOffer())));
    const QByteArray markup = "<b>Gone</b><img src=\"file:///dev/zero\">";
    auto offerWith = [this](const QString &name, const QString &version) {
        Offer o = newerOffer();
        o.name = name;
        o.version = version;
        return body(updaterFile(o));
    };
    // The body is well-formed XML, so the status alone decides the result. Without a given reason
    // the server's standard phrase is expected, as in "500 Internal Server Error".
    auto withStatus = [](int status, const QByteArray &reason = QByteArray()) {
        HttpsRoute r = body("<Application/>");
        r.status = status;
        r.reason = reason;
        // The redirect names a target, so the check has somewhere to go if it were to follow it.
        if (status == 302)
            r.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere.xml")));
        return r;
    };
    HttpsRoute stall = body(updaterFile(newerOffer()));
    stall.mode = HttpsRoute::Stall;
    // One byte over the limit and sent in NoLength mode, so the size has to be noticed while the
    // bytes arrive.
    HttpsRoute big = body(QByteArray(BrelQFileDownloader::kUpdaterFileLimit + 1, ' '));
    big.mode = HttpsRoute::NoLength;
    struct Case
    {
        const char *name;
        HttpsRoute route; // at /updater.xml of the trusted server
        bool untrusted;
        QString reason; // after "Couldn't check for updates: "; "" any
    } cases[] = {
        {"refused certificate", {}, true, ""},
        {"404 with markup", withStatus(404, markup), false, "The server answered 404 " + QString(markup)},
        {"500", withStatus(500), false, "The server answered 500 Internal Server Error"},
        {"302", withStatus(302), false, "Redirect (302) not followed"},
        {"stall", stall, false, "The transfer stalled"},
        {"over the cap", big, false, "File is too large"},
        {"malformed", body("<Application><Program_Name>"), false, "the update information is not valid XML"},
        {"empty", body(""), false, "the update information is not valid XML"},
        {"wrong name", offerWith("Quorvane", "2.0"), false, "the update information is for another program"},
        {"missing version", offerWith("Quorvane Viewer", ""), false, "the update information names no valid version"},
        {"abc", offerWith("Quorvane Viewer", "abc"), false, "the update information names no valid version"},
        {"2.0-beta", offerWith("Quorvane Viewer", "2.0-beta"), false,
         "the update information names no valid version"},
        {"+2", offerWith("Quorvane Viewer", "+2"), false, "the update information names no valid version"},
    };
    // Each case runs twice: a manual check has to end in exactly one box, and a start-up check
    // with the same answer must add none.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpsServer &at = c.untrusted ? untrusted : server;
        if (!c.untrusted)
            server.setRoute("/updater.xml", c.route);
        boxes.clear();
        {
            BrelCheckForUpdate window(at.url("/updater.xml"));
            window.start();
            // Far above the 1500 ms deadline, so even the stalled case has answered by then.
            ASSERT_TRUE(updatetest::waitFor([this] { return !boxes.isEmpty(); }, 8000));
            settle(300);
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].text.startsWith("Couldn't check for updates: ")) << boxes[0].text.toStdString();
            // Some reason has to follow the prefix, even where the case leaves its wording open
            // because it comes from the TLS library.
            EXPECT_GT(boxes[0].text.size(), QString("Couldn't check for updates: ").size());
            if (!c.reason.isEmpty()) {
                EXPECT_EQ(boxes[0].text, "Couldn't check for updates: " + c.reason);
            }
            // The 404 case puts markup in the text, which Qt's automatic format detection could
            // render as rich text.
            EXPECT_EQ(boxes[0].format, Qt::PlainText);
            EXPECT_EQ(boxes[0].title, "Software Update");
            EXPECT_TRUE(boxes[0].parentless);
            EXPECT_FALSE(window.isVisible());
        }
        // The same answer at start-up: nothing shown.
        QSettings().setValue("CheckForUpdate/CheckOnStartup", true);
        // The manual check may have left requests in the log, so the wait below looks for growth.
        const int before = at.requestLog().size();
        {
            BrelCheckForUpdate window(at.url("/updater.xml"));
            // The constructor has already read the setting, so it can be put back at once.
            QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
            // The result isn't asserted: when the certificate is refused, the connection ends
            // before any HTTP request is sent, and the wait just runs out.
            updatetest::waitFor([&] { return at.requestLog().size() > before; }, 3000);
            // A stall is only detected after the 600 ms transfer limit, so this case needs longer
            // for a wrong box to appear.
            settle(QString(c.name) == "stall" ? 1500 : 400);
            // The one box is still the one from the manual check.
            EXPECT_TRUE(boxes.size() == 1) << boxes.last().text.toStdString();
            EXPECT_FALSE(window.isVisible());
        }
    }
}

TEST_F(CheckFixture, ANewerVersionIsOfferedWhenItsNotesFail)
{
    HttpsServer untrusted(HttpsServer::Identity::SelfSigned);
    UPDATETEST_START_SERVER(untrusted);
    untrusted.setRoute("/notes.html", body("<p>notes</p>"));
    // One byte over the limit for notes, again in NoLength mode.
    HttpsRoute big = body(QByteArray(BrelQFileDownloader::kNotesLimit + 1, 'x'));
    big.mode = HttpsRoute::NoLength;
    server.setRoute("/big.html", big);
    HttpsRoute stall = body(QByteArray(20000, 'x'));
    stall.mode = HttpsRoute::Stall;
    server.setRoute("/stall.html", stall);
    QUrl http = server.url("/notes.html");
    http.setScheme("http");
    struct Case
    {
        const char *name;
        QString notesUrl;
    } cases[] = {
        {"no notes address", ""},
        {"http notes", http.toString()},
        {"untrusted notes server", untrusted.url("/notes.html").toString()},
        {"404", server.url("/missing.html").toString()},
        {"over 1 MiB", server.url("/big.html").toString()},
        {"stall", server.url("/stall.html").toString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Offer o = newerOffer();
        o.notesUrl = c.notesUrl;
        serveOffer(o);
        boxes.clear();
        // Failed notes must lead to the same result whether the user asked or the check ran by
        // itself.
        for (bool manual : {true, false}) {
            SCOPED_TRACE(manual ? "manual" : "at start-up");
            QSettings().setValue("CheckForUpdate/CheckOnStartup", !manual);
            BrelCheckForUpdate window(server.url("/updater.xml"));
            QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
            QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
            // Samples visibility inside the signal itself. Looking after the wait couldn't tell
            // whether the window was shown before or after the signal was emitted.
            bool visibleAtSignal = false;
            QObject::connect(&window, &BrelCheckForUpdate::updateAvailable,
                             [&] { visibleAtSignal = window.isVisible(); });
            if (manual)
                window.start();
            ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }, 8000));
            settle(200);
            EXPECT_EQ(available.count(), 1);
            EXPECT_TRUE(visibleAtSignal);
            EXPECT_TRUE(window.releaseNotesGroup()->isVisible());
            EXPECT_EQ(window.availableVersionLabel()->text(), "1.1");
            EXPECT_EQ(window.releaseNotesBrowser()->toPlainText(), "The release notes couldn't be loaded.");
            // Losing the notes doesn't take the installer away.
            EXPECT_FALSE(window.downloadPanel()->url().isEmpty());
            EXPECT_TRUE(boxes.isEmpty());
        }
    }
}

TEST_F(CheckFixture, LongValuesDoNotWidenTheWindow)
{
    Offer o = newerOffer();
    o.status = QString(60000, 'S');
    // Puts a dot after every eight of the 200 ones, giving 25 groups between the leading "1." and
    // the last "1". That makes 228 characters in 27 parts, each small enough for an int, so this
    // is a valid version newer than 1.0.1106.
    o.version = "1." + QString(200, '1').replace(QRegularExpression("(1{8})"), "\\1.") + "1";
    serveOffer(o);
    BrelCheckForUpdate window(server.url("/updater.xml"));
    QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
    window.start();
    ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
    settle(200);
    EXPECT_LE(window.width(), 600);
    // Even if the window keeps its size now, a long label could raise the layout's minimum width,
    // so that is bounded too.
    EXPECT_LT(window.minimumSizeHint().width(), 800);
    // Maps each button's corner into window coordinates, to check that the whole button lies
    // inside the window.
    for (QPushButton *b : {window.installButton(), window.remindButton()})
        EXPECT_TRUE(window.rect().contains(QRect(b->mapTo(&window, QPoint(0, 0)), b->size())));
    // Long values are cut to at most 80 characters, and the start is what stays.
    EXPECT_LE(window.releaseStatusLabel()->text().size(), 80);
    EXPECT_TRUE(window.releaseStatusLabel()->text().startsWith("SSSS"));
    EXPECT_LE(window.availableVersionLabel()->text().size(), 80);
}

TEST_F(CheckFixture, ServerTextIsShownAsPlainText)
{
    // A reason phrase in the panel's "Error" tool tip and a file name in the saved
    // box, each holding markup that would load /dev/zero if rendered.
    const QString markup = "<b>x</b><img src=\"file:///dev/zero\">";
    HttpsRoute refused = body("no");
    refused.status = 404;
    refused.reason = markup.toUtf8();
    server.setRoute("/files/setup.deb", refused);
    const QString fileName = "<b>x<img src=zero>.exe";
    // The route is set under the decoded name, while the offer below carries the percent-encoded
    // one.
    server.setRoute("/files/" + fileName, body(installer));
    struct Case
    {
        const char *name;
        QString urlPath;
    } cases[] = {
        {"reason phrase", "/files/setup.deb"},
        {"file name", "/files/" + QString::fromLatin1(QUrl::toPercentEncoding(fileName))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        Offer o = newerOffer();
        // The address of "/" already ends in a slash, so mid(1) drops the path's own. Joining
        // strings keeps the percent-encoding as written.
        o.downloadUrl = server.url("/").toString() + c.urlPath.mid(1);
        serveOffer(o);
        BrelCheckForUpdate window(server.url("/updater.xml"));
        QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
        window.start();
        ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
        const QString folder = qvtest::makeTempDir("plain");
        window.downloadPanel()->targetFolderField()->setText(folder);
        window.installButton()->click();
        if (c.urlPath.endsWith("setup.deb")) {
            QLabel *timeLeft = window.downloadPanel()->timeLeftLabel();
            ASSERT_TRUE(updatetest::waitFor([timeLeft] { return timeLeft->text() == "Error"; }));
            QTextDocument shown;
            // Reads the tip as HTML, the way a rich tool tip is drawn. The markup only comes back
            // as visible text if it was escaped when the tip was set.
            shown.setHtml(timeLeft->toolTip());
            EXPECT_EQ(shown.toPlainText(), "The server answered 404 " + markup);
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            // The hash matches, and a verified .exe is reported as saved and not opened, which
            // puts the file name into a message box.
            ASSERT_TRUE(updatetest::waitFor([this] { return !boxes.isEmpty(); }));
            EXPECT_EQ(boxes[0].text, "The update was saved to " + folder + "/" + fileName + ".");
            EXPECT_EQ(boxes[0].format, Qt::PlainText);
        }
    }
}

// An empty folder and a relative one are both refused with one box, before any request for the
// installer.
TEST_F(CheckFixture, InstallRefusesAFolderThatIsNoFullPath)
{
    serveOffer(newerOffer());
    server.setRoute("/files/setup.deb", body(installer));
    BrelCheckForUpdate window(server.url("/updater.xml"));
    QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
    window.start();
    ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
    for (const char *text : {"", "Downloads"}) {
        SCOPED_TRACE(text);
        boxes.clear();
        window.downloadPanel()->targetFolderField()->setText(text);
        window.installButton()->click();
        settle(300);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].format, Qt::PlainText);
        EXPECT_FALSE(window.downloadPanel()->isDownloading());
        EXPECT_EQ(requestsFor("/files/setup.deb"), 0);
    }
    // The boxes are cleared in each round, so this is the text for "Downloads", the last one.
    EXPECT_EQ(boxes[0].text, "The download folder must be a full path: Downloads");
}

TEST_F(CheckFixture, LaunchOpensOnlyVerifiedInstallers)
{
    struct Case
    {
        const char *name;
        // Percent-encoded, as it appears in the offer; savedName is the decoded name expected on
        // disk.
        const char *urlPath;
        const char *savedName;
        bool goodHash;
        int answer;
        // False makes the opener report failure after it has recorded the address.
        bool openerWorks;
        bool asks;
        bool opensFile;
        bool opensFolder;
        int closes;
        bool fileKept;
        const char *info; // the Information text, "" none
    } cases[] = {
        {"deb yes", "/files/setup%20%231.deb", "setup #1.deb", true, QMessageBox::Yes, true, true, true, false, 1,
         true, ""},
        {"deb no", "/files/setup.deb", "setup.deb", true, QMessageBox::No, true, true, false, false, 0, true, ""},
        {"opener fails", "/files/tool.TAR.GZ", "tool.TAR.GZ", true, QMessageBox::Yes, false, true, true, false, 0, true,
         ""},
        {"bad hash", "/files/setup.deb", "setup.deb", false, QMessageBox::Yes, true, false, false, false, 0, false,
         "The downloaded update could not be verified and was removed."},
        {"exe", "/files/setup.exe", "setup.exe", true, QMessageBox::Yes, true, false, false, true, 0, true,
         "The update was saved to %1."},
    };
    // The cases follow one chain: a verified .deb or .tar.gz leads to the question, Yes opens the
    // file, and only a successful open closes the main window. A verified .exe has its folder
    // opened instead, and a file with a wrong hash is removed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        opened.clear();
        answer = c.answer;
        const bool works = c.openerWorks;
        OpenRecorder recorder;
        if (works) {
            // The real desktop services, with file: URLs recorded instead of opened.
            BrelCheckForUpdate::openUrl = nullptr;
            // Intercepts only the file scheme, so the call still goes through QDesktopServices but
            // starts no program.
            QDesktopServices::setUrlHandler("file", &recorder, "open");
        } else {
            // The address is recorded even though opening fails, so "opener fails" expects one
            // opened file and no close.
            BrelCheckForUpdate::openUrl = [this](const QUrl &url) {
                opened.append(url);
                return false;
            };
        }
        const QString folder = qvtest::makeTempDir("launch");
        const QString path = folder + "/" + c.savedName;
        server.setRoute(QUrl::fromPercentEncoding(c.urlPath), body(installer));
        Offer o = newerOffer(QUrl::fromPercentEncoding(c.urlPath));
        // Keeps the encoded form: in "setup%20%231.deb" a bare # would start a fragment and cut
        // the file name short.
        o.downloadUrl = server.url("/").toString() + QString(c.urlPath).mid(1);
        // Well-formed but wrong, so the download runs and the refusal comes from verifying the
        // bytes. A malformed hash would stop before the download.
        if (!c.goodHash)
            o.sha = QString(64, 'a');
        serveOffer(o);

        FakeMainWindow mainWindow;
        BrelCheckForUpdate window(server.url("/updater.xml"));
        QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
        window.start();
        ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
        window.downloadPanel()->targetFolderField()->setText(folder);
        window.installButton()->click();
        EXPECT_TRUE(window.downloadGroup()->isVisible());
        // The path is set even when verification fails and the file is removed, so this wait ends
        // in every case.
        ASSERT_TRUE(updatetest::waitFor([&] { return !window.downloadPanel()->downloadedFilePath().isEmpty(); }));
        settle(200);
        // Done before the recorder goes out of scope at the end of the round, as the handler
        // points to it.
        QDesktopServices::unsetUrlHandler("file");

        // Each round fills at most one of the two lists, depending on which opener was in use.
        QList<QUrl> openedAll = opened + recorder.opened;
        EXPECT_EQ(window.downloadPanel()->downloadedFilePath(), path);
        EXPECT_EQ(QFileInfo::exists(path), c.fileKept);
        // The Yes and No buttons tell the question apart from an information box.
        const bool asked = !boxes.isEmpty() && boxes[0].buttons == (QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(asked, c.asks);
        if (asked) {
            EXPECT_EQ(boxes[0].text, "Do you want to close the application for the update process to complete?");
        }
        QList<QUrl> expectedOpen;
        if (c.opensFile)
            expectedOpen.append(QUrl::fromLocalFile(path));
        if (c.opensFolder)
            expectedOpen.append(QUrl::fromLocalFile(folder));
        EXPECT_EQ(openedAll, expectedOpen);
        EXPECT_EQ(mainWindow.closes, c.closes);
        // With an information text, it has to be the only box, so no question came with it.
        if (*c.info) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, QString(c.info).replace("%1", path));
            EXPECT_EQ(boxes[0].title, "Software Update");
            EXPECT_TRUE(boxes[0].parentless);
        }
        // Puts the fixture's recording hook back, which both branches above replaced.
        BrelCheckForUpdate::openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
    }
}

TEST_F(CheckFixture, ReminderAndStartupDecisions)
{
    Offer same = newerOffer();
    // 1.0 is older than the installed 1.0.1106, so each check ends without an offer and the
    // requests alone tell whether it ran.
    same.version = "1.0";
    serveOffer(same);
    struct Case
    {
        const char *date;
        bool onStartup;
        int requests;
    } cases[] = {
        {"", false, 0},           {"28/02/2020", false, 1}, {"28/02/2020", true, 1}, {"27/02/2020", false, 1},
        {"29/02/2020", false, 0}, {"garbage", true, 1},     {"", true, 1},
    };
    // A check runs when the setting is on or a reminder is due, and once when both hold:
    // "28/02/2020" with the setting on gives 1, not 2. An unreadable date doesn't hold back a
    // check the setting asks for.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.date) + (c.onStartup ? " on" : " off"));
        QSettings().setValue("CheckForUpdate/CheckOnStartup", c.onStartup);
        if (*c.date)
            QSettings().setValue("CheckForUpdate/Date", c.date);
        else
            QSettings().remove("CheckForUpdate/Date");
        const int before = requestsFor("/updater.xml");
        BrelCheckForUpdate window(server.url("/updater.xml"));
        // Long enough after the 10 ms delay for an unwanted second check to show up as well.
        settle(800);
        EXPECT_EQ(requestsFor("/updater.xml") - before, c.requests);
    }

    // The last case left the setting on, which would start a check in the window below.
    QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
    QSettings().remove("CheckForUpdate/Date");
    BrelCheckForUpdate window(server.url("/updater.xml"));
    window.show();
    // Stores today plus seven days: 28 February 2020 plus 7 is 6 March, as that February has 29
    // days.
    window.remindButton()->click();
    EXPECT_EQ(QSettings().value("CheckForUpdate/Date").toString(), "06/03/2020");
    EXPECT_FALSE(window.isVisible());

    QCheckBox *box = window.findChild<QCheckBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Always check on startup");
    EXPECT_FALSE(box->isChecked());
    // The setting is written as soon as the box changes, with no need to close or confirm the
    // window.
    box->setChecked(true);
    EXPECT_TRUE(QSettings().value("CheckForUpdate/CheckOnStartup").toBool());
    box->setChecked(false);
    EXPECT_FALSE(QSettings().value("CheckForUpdate/CheckOnStartup").toBool());
}

TEST_F(CheckFixture, ClosingMidDownloadCancelsIt)
{
    HttpsRoute slow = body(installer);
    // The transfer starts and then stops partway, so the download is still open when the window
    // closes.
    slow.mode = HttpsRoute::Stall;
    server.setRoute("/files/setup.deb", slow);
    serveOffer(newerOffer());
    BrelCheckForUpdate window(server.url("/updater.xml"));
    QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
    window.start();
    ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
    window.downloadPanel()->targetFolderField()->setText(dir.path());
    window.installButton()->click();
    // Text in this label shows that data has arrived, so the close really falls in the middle of a
    // transfer.
    ASSERT_TRUE(updatetest::waitFor([&] { return !window.downloadPanel()->downloadedLabel()->text().isEmpty(); }));
    window.close();
    // Shorter than the 600 ms transfer limit, so a stop seen here comes from closing the window
    // and not from the stall.
    settle(300);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.downloadPanel()->isDownloading());
    EXPECT_FALSE(window.releaseNotesGroup()->isVisible());
    EXPECT_FALSE(window.downloadGroup()->isVisible());
    // Cancelling leaves neither the installer nor a partial file in the folder.
    EXPECT_EQ(updatetest::entries(dir.path()), QStringList());
    EXPECT_TRUE(boxes.isEmpty());
}

#include "check_test.moc"
