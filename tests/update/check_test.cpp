#include "update/brelcheckforupdate.h"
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
    void open(const QUrl &url) { opened.append(url); }
};

struct Box
{
    QString title, text;
    bool parentless;
    QMessageBox::StandardButtons buttons;
};

// A stand-in main window that counts how often it is asked to close.
class FakeMainWindow : public QMainWindow
{
public:
    int closes = 0;
    FakeMainWindow() { setObjectName("AppMainWindow"); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closes;
        event->accept();
    }
};

struct Offer
{
    QString name = "Quorvane Viewer";
    QString version = "1.1";
    QString status = "Stable";
    QString downloadUrl;
    QString sha;
    QString notesUrl;
};

QByteArray updaterFile(const Offer &o)
{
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

HttpsRoute body(const QByteArray &bytes)
{
    HttpsRoute r;
    r.body = bytes;
    return r;
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

struct CheckFixture : ::testing::Test
{
    HttpsServer server;
    QList<Box> boxes;
    int answer = QMessageBox::Yes;
    QList<QUrl> opened;
    QTemporaryDir dir;
    const QByteArray installer = updatetest::patternBytes(300 * 1024, 7);

    void SetUp() override
    {
        UPDATETEST_START_SERVER(server);
        ASSERT_TRUE(dir.isValid());
        BrelCheckForUpdate::checkDelayMs = 10;
        BrelCheckForUpdate::execMessageBox = [this](QMessageBox &box) {
            boxes.append({box.windowTitle(), box.text(), box.parent() == nullptr, box.standardButtons()});
            return answer;
        };
        BrelCheckForUpdate::openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        BrelCheckForUpdate::currentDate = [] { return QDate(2020, 2, 28); };
        QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
        QSettings().remove("CheckForUpdate/Date");
        server.setRoute("/notes.html",
                        body("<h1>Notes</h1><p><a href=\"file:///etc/passwd\">local</a>"
                             "<img src=\"https://127.0.0.1:1/pixel.png\"><img src=\"/tracker.png\"></p>"));
    }

    void TearDown() override
    {
        BrelCheckForUpdate::execMessageBox = nullptr;
        BrelCheckForUpdate::openUrl = nullptr;
        BrelCheckForUpdate::currentDate = nullptr;
        BrelCheckForUpdate::checkDelayMs = 1000;
        QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
        QSettings().remove("CheckForUpdate/Date");
    }

    Offer newerOffer(const QString &file = "/files/setup.deb")
    {
        Offer o;
        o.downloadUrl = server.url(file).toString(QUrl::FullyEncoded);
        o.sha = sha256(installer).toUpper();
        o.notesUrl = server.url("/notes.html").toString();
        return o;
    }

    void serveOffer(const Offer &o) { server.setRoute("/updater.xml", body(updaterFile(o))); }

    int requestsFor(const QString &path) const
    {
        return server.requestLog().filter(QRegularExpression(" " + QRegularExpression::escape(path) + "$")).size();
    }

    // Runs events for a while: long enough for a check to have finished.
    static void settle(int ms = 1500) { updatetest::waitFor([] { return false; }, ms); }
};

} // namespace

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
        {"abc", "1.0.1106", false},
    };
    for (const V &v : versions)
        EXPECT_EQ(BrelCheckForUpdate::isNewerVersion(v.offered, v.installed), v.newer) << v.offered;

    const QDate today(2020, 2, 28);
    struct R
    {
        const char *date;
        bool due;
    } reminders[] = {{"", false}, {"garbage", false}, {"27/02/2020", true}, {"28/02/2020", true},
                     {"29/02/2020", false}, {"31/02/2020", false}};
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
    for (const S &s : servers)
        EXPECT_EQ(BrelCheckForUpdate::acceptedServerUrl(s.text).toString(), QString(s.accepted)) << s.text;
}

TEST_F(CheckFixture, NewerVersionShowsPlainLabelsAndNotes)
{
    Offer o = newerOffer();
    o.status = "<b>x</b>";
    serveOffer(o);
    BrelCheckForUpdate window(server.url("/updater.xml"));
    QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
    EXPECT_EQ(window.windowTitle(), "Software Update");
    EXPECT_EQ(window.size(), QSize(600, 500));
    EXPECT_FALSE(window.isVisible());
    window.start();
    ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
    settle(300);
    EXPECT_EQ(available.count(), 1);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.releaseNotesGroup()->isVisible());
    EXPECT_FALSE(window.downloadGroup()->isVisible());
    EXPECT_EQ(window.installedVersionLabel()->text(), "1.0.1106");
    EXPECT_EQ(window.availableVersionLabel()->text(), "1.1");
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
    emit window.releaseNotesBrowser()->anchorClicked(QUrl("file:///etc/passwd"));
    emit window.releaseNotesBrowser()->anchorClicked(QUrl("https://www.example.org/changes"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://www.example.org/changes")});
    for (const QString &line : server.requestLog())
        EXPECT_TRUE(line.startsWith("127.0.0.1 GET ")) << line.toStdString();
}

TEST_F(CheckFixture, UpToDateSpeaksOnlyWhenAsked)
{
    Offer same = newerOffer();
    same.version = "1.0.1106";
    serveOffer(same);
    {
        QSettings().setValue("CheckForUpdate/CheckOnStartup", true); // a silent check at once
        BrelCheckForUpdate window(server.url("/updater.xml"));
        settle();
        EXPECT_EQ(requestsFor("/updater.xml"), 1);
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_FALSE(window.isVisible());
        QSettings().setValue("CheckForUpdate/CheckOnStartup", false);

        window.start();
        ASSERT_TRUE(updatetest::waitFor([this] { return !boxes.isEmpty(); }));
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].title, "Software Update");
        EXPECT_TRUE(boxes[0].parentless);
        EXPECT_EQ(boxes[0].text, "You are up to date!\n\nQuorvane Viewer 1.0.1106 is currently the newest version\n"
                                 "available. Please check back again for updates at\na later time.");
        EXPECT_FALSE(window.isVisible());
    }

    // A name differing in case: ignored, even when asked.
    Offer other = newerOffer();
    other.name = "quorvane viewer";
    serveOffer(other);
    boxes.clear();
    BrelCheckForUpdate window(server.url("/updater.xml"));
    window.start();
    settle();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(requestsFor("/notes.html"), 0);
}

TEST_F(CheckFixture, OnlyHttpsAndHashedOffersAreFetched)
{
    // A plain-http updater address is never fetched.
    QUrl http = server.url("/updater.xml");
    http.setScheme("http");
    serveOffer(newerOffer());
    {
        BrelCheckForUpdate window(http);
        window.start();
        settle(500);
        EXPECT_TRUE(server.requestLog().isEmpty());
    }
    // http notes: nothing fetched, the window stays hidden.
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
        EXPECT_FALSE(window.isVisible());
    }
    // No hash or an http installer: shown, but nothing to install.
    for (int variant = 0; variant < 2; ++variant) {
        Offer p = newerOffer();
        if (variant == 0)
            p.sha = "";
        else
            p.downloadUrl.replace("https:", "http:");
        serveOffer(p);
        BrelCheckForUpdate window(server.url("/updater.xml"));
        QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
        window.start();
        ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
        EXPECT_TRUE(window.downloadPanel()->url().isEmpty());
        window.installButton()->click();
        settle(400);
        EXPECT_EQ(requestsFor("/files/setup.deb"), 0);
    }
}

TEST_F(CheckFixture, LaunchOpensOnlyVerifiedInstallers)
{
    struct Case
    {
        const char *name;
        const char *urlPath;
        const char *savedName;
        bool goodHash;
        int answer;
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
            QDesktopServices::setUrlHandler("file", &recorder, "open");
        } else {
            BrelCheckForUpdate::openUrl = [this](const QUrl &url) {
                opened.append(url);
                return false;
            };
        }
        const QString folder = qvtest::makeTempDir("launch");
        const QString path = folder + "/" + c.savedName;
        server.setRoute(QUrl::fromPercentEncoding(c.urlPath), body(installer));
        Offer o = newerOffer(QUrl::fromPercentEncoding(c.urlPath));
        o.downloadUrl = server.url("/").toString() + QString(c.urlPath).mid(1);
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
        ASSERT_TRUE(updatetest::waitFor([&] { return !window.downloadPanel()->downloadedFilePath().isEmpty(); }));
        settle(200);
        QDesktopServices::unsetUrlHandler("file");

        QList<QUrl> openedAll = opened + recorder.opened;
        EXPECT_EQ(window.downloadPanel()->downloadedFilePath(), path);
        EXPECT_EQ(QFileInfo::exists(path), c.fileKept);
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
        if (*c.info) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, QString(c.info).replace("%1", path));
            EXPECT_EQ(boxes[0].title, "Software Update");
            EXPECT_TRUE(boxes[0].parentless);
        }
        BrelCheckForUpdate::openUrl = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
    }
}

TEST_F(CheckFixture, ReminderAndStartupDecisions)
{
    Offer same = newerOffer();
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
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.date) + (c.onStartup ? " on" : " off"));
        QSettings().setValue("CheckForUpdate/CheckOnStartup", c.onStartup);
        if (*c.date)
            QSettings().setValue("CheckForUpdate/Date", c.date);
        else
            QSettings().remove("CheckForUpdate/Date");
        const int before = requestsFor("/updater.xml");
        BrelCheckForUpdate window(server.url("/updater.xml"));
        settle(800);
        EXPECT_EQ(requestsFor("/updater.xml") - before, c.requests);
    }

    QSettings().setValue("CheckForUpdate/CheckOnStartup", false);
    QSettings().remove("CheckForUpdate/Date");
    BrelCheckForUpdate window(server.url("/updater.xml"));
    window.show();
    window.remindButton()->click();
    EXPECT_EQ(QSettings().value("CheckForUpdate/Date").toString(), "06/03/2020");
    EXPECT_FALSE(window.isVisible());

    QCheckBox *box = window.findChild<QCheckBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Always check on startup");
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    EXPECT_TRUE(QSettings().value("CheckForUpdate/CheckOnStartup").toBool());
    box->setChecked(false);
    EXPECT_FALSE(QSettings().value("CheckForUpdate/CheckOnStartup").toBool());
}

TEST_F(CheckFixture, ClosingMidDownloadCancelsIt)
{
    HttpsRoute slow = body(installer);
    slow.mode = HttpsRoute::Stall;
    server.setRoute("/files/setup.deb", slow);
    serveOffer(newerOffer());
    BrelCheckForUpdate window(server.url("/updater.xml"));
    QSignalSpy available(&window, &BrelCheckForUpdate::updateAvailable);
    window.start();
    ASSERT_TRUE(updatetest::waitFor([&available] { return available.count() > 0; }));
    window.downloadPanel()->targetFolderField()->setText(dir.path());
    window.installButton()->click();
    ASSERT_TRUE(updatetest::waitFor([&] { return !window.downloadPanel()->downloadedLabel()->text().isEmpty(); }));
    window.close();
    settle(300);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.downloadPanel()->isDownloading());
    EXPECT_FALSE(window.releaseNotesGroup()->isVisible());
    EXPECT_FALSE(window.downloadGroup()->isVisible());
    EXPECT_EQ(updatetest::entries(dir.path()), QStringList());
    EXPECT_TRUE(boxes.isEmpty());
}

#include "check_test.moc"
