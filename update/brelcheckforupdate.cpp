#include "update/brelcheckforupdate.h"

#include "update/brelqfiledownloader.h"
#include "update/brelqfiledownloaderwidget.h"
#include "update/brelreleasenotes.h"
#include "update/brelreleasenotesdocument.h"
#include "update/brelxmlsettings.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVersionNumber>

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

namespace BRELLIK_NAMESPACE {

std::function<int(QMessageBox &)> BrelCheckForUpdate::execMessageBox;
std::function<QDate()> BrelCheckForUpdate::currentDate;
int BrelCheckForUpdate::checkDelayMs = 1000;
std::function<bool(const QUrl &)> BrelCheckForUpdate::openUrl;
int BrelCheckForUpdate::transferTimeoutMs = BrelQFileDownloader::kDefaultTransferTimeoutMs;
int BrelCheckForUpdate::deadlineMs = BrelQFileDownloader::kDefaultDeadlineMs;
BrelCheckForUpdate::ParseSeam BrelCheckForUpdate::parseReleaseNotes;
int BrelCheckForUpdate::notesParseDeadlineMs = 700;

namespace {

const char kDateFormat[] = "dd/MM/yyyy";

// Release notes come from the network: shown as HTML, but nothing they name is
// loaded (no images, no style sheets) and links never navigate inside the window.
// Every resource gets a non-null answer: on a null one QTextDocument reads the
// file itself, and for an image a null picture makes Qt load it by name.
class ReleaseNotesBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl &) override
    {
        if (type == QTextDocument::ImageResource) {
            QImage blank(1, 1, QImage::Format_ARGB32);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QByteArray("");
    }
};

bool openWithDesktop(const QUrl &url)
{
    return BrelCheckForUpdate::openUrl ? BrelCheckForUpdate::openUrl(url) : QDesktopServices::openUrl(url);
}

bool isHttps(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Installer formats the desktop's opener hands to a package tool or archive
// manager; anything else is only shown in its folder.
bool isOpenableInstaller(const QString &path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    for (const char *suffix : {".deb", ".rpm", ".tar.gz", ".tar.xz", ".tgz", ".zip"})
        if (name.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

QLabel *valueLabel(QWidget *parent)
{
    QLabel *label = new QLabel(parent);
    // Texts from the updater file are shown as they are, never as markup, and never
    // set the window's width.
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(1);
    return label;
}

// A value from the updater file as one line of at most kShownChars characters; the
// whole value (up to a bound) in the tool tip.
void setValueText(QLabel *label, const QString &value)
{
    constexpr int kShownChars = 80, kTipChars = 2000;
    QString line = value.left(kShownChars + 1);
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    if (line.size() > kShownChars) {
        line = line.left(kShownChars - 1) + QChar(0x2026);
        label->setToolTip(QStringLiteral("<qt>") + value.left(kTipChars).toHtmlEscaped() + QStringLiteral("</qt>"));
    } else {
        label->setToolTip(QString());
    }
    label->setText(line);
}

bool parseInProcess(const QByteArray &page, QByteArray &modelBytes, const std::function<void()> &started)
{
    started();
    return brelParseReleaseNotesInProcess(page, modelBytes);
}

} // namespace

// Posts from a parse thread reach the window only while the gate is open; the
// window closes it on the GUI thread (destructor, application quitting), under
// the same lock, so no post is made to a window or an application that has gone.
struct BrelCheckForUpdate::NotesGate
{
    explicit NotesGate(BrelCheckForUpdate *window) : window(window) {}
    void close()
    {
        std::lock_guard<std::mutex> hold(lock);
        window = nullptr;
    }
    void post(const std::function<void(BrelCheckForUpdate *)> &answer)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (BrelCheckForUpdate *open = window)
            QMetaObject::invokeMethod(open, [open, answer] { answer(open); }, Qt::QueuedConnection);
    }

    std::mutex lock;
    BrelCheckForUpdate *window;
};

BrelCheckForUpdate::BrelCheckForUpdate(const QUrl &updaterUrl, QWidget *parent)
    : QWidget(parent), m_notesGroup(new QGroupBox(tr("Release Notes"), this)), m_layout(new QGridLayout(this)),
      m_installButton(new QPushButton(tr("Install Update"), this)),
      m_remindButton(new QPushButton(tr("Remind Me Later"), this)),
      m_titleLabel(new QLabel(tr("Update is available"), this)), m_installedLabel(valueLabel(this)),
      m_availableLabel(valueLabel(this)), m_dateLabel(valueLabel(this)), m_statusLabel(valueLabel(this)),
      m_notesBrowser(new ReleaseNotesBrowser(this)), m_downloadGroup(new QGroupBox(tr("Download"), this)),
      m_downloadPanel(new BrelQFileDownloaderWidget(this)), m_updaterUrl(updaterUrl),
      m_startupCheck(new QCheckBox(tr("Always check on startup"), this)), m_notesDeadline(new QTimer(this)),
      m_notesGate(std::make_shared<NotesGate>(this))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [gate = m_notesGate] { gate->close(); });
    setWindowTitle(tr("Software Update"));
    resize(600, 500);

    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));

    QGroupBox *versionGroup = new QGroupBox(tr("Version"), this);
    QGridLayout *versionGrid = new QGridLayout(versionGroup);
    const char *captions[] = {"Installed", "Available", "Release Date", "Release Status"};
    QLabel *values[] = {m_installedLabel, m_availableLabel, m_dateLabel, m_statusLabel};
    for (int row = 0; row < 4; ++row) {
        versionGrid->addWidget(new QLabel(tr(captions[row]), versionGroup), row, 0);
        versionGrid->addWidget(values[row], row, 1);
    }

    m_notesDeadline->setSingleShot(true);
    connect(m_notesDeadline, &QTimer::timeout, this, [this] {
        ++m_notesRequest;
        QTextDocument *document = new QTextDocument(m_notesBrowser);
        buildReleaseNotesLine(releaseNotesUnavailableText(), *document);
        showNotesDocument(document);
    });
    m_notesBrowser->setOpenLinks(false);
    m_notesBrowser->setOpenExternalLinks(false);
    connect(m_notesBrowser, &QTextBrowser::anchorClicked, this, [](const QUrl &link) {
        if (link.scheme() == QLatin1String("https") || link.scheme() == QLatin1String("http"))
            openWithDesktop(link);
    });
    QGridLayout *notesGrid = new QGridLayout(m_notesGroup);
    notesGrid->addWidget(m_notesBrowser, 0, 0);
    m_notesGroup->hide();

    QHBoxLayout *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_remindButton);
    buttons->addWidget(m_installButton);

    QGridLayout *downloadGrid = new QGridLayout(m_downloadGroup);
    downloadGrid->addWidget(m_downloadPanel, 0, 0);
    m_downloadGroup->hide();

    m_layout->addWidget(m_titleLabel, 0, 0);
    m_layout->addWidget(versionGroup, 1, 0);
    m_layout->addWidget(m_notesGroup, 2, 0);
    m_layout->addLayout(buttons, 3, 0);
    m_layout->addWidget(m_downloadGroup, 4, 0);
    m_layout->addWidget(m_startupCheck, 5, 0);

    m_startupCheck->setChecked(checkOnStartupEnabled());
    connect(m_startupCheck, &QCheckBox::toggled, this,
            [](bool on) { QSettings().setValue(QStringLiteral("CheckForUpdate/CheckOnStartup"), on); });
    connect(m_installButton, &QPushButton::clicked, this, &BrelCheckForUpdate::installUpdate);
    connect(m_remindButton, &QPushButton::clicked, this, &BrelCheckForUpdate::remindLater);
    connect(m_downloadPanel, &BrelQFileDownloaderWidget::downloaded, this, &BrelCheckForUpdate::launchDownloadedFile);
    connect(m_downloadPanel, &BrelQFileDownloaderWidget::refused, this,
            [this](const QString &reason) { message(QMessageBox::Warning, reason); });

    hide();
    if (reminderDue() || checkOnStartupEnabled())
        checkForUpdate(false);
}

BrelCheckForUpdate::~BrelCheckForUpdate()
{
    m_notesGate->close();
}

QDate BrelCheckForUpdate::today()
{
    return currentDate ? currentDate() : QDate::currentDate();
}

int BrelCheckForUpdate::showBox(QMessageBox &box)
{
    return execMessageBox ? execMessageBox(box) : box.exec();
}

// Every box of this window: parentless, titled like it, and plain text, since its
// texts hold URLs, file names, reason phrases or values from the server.
int BrelCheckForUpdate::message(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, windowTitle(), text, buttons, nullptr);
    box.setTextFormat(Qt::PlainText);
    return showBox(box);
}

QVersionNumber BrelCheckForUpdate::versionFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVersionNumber();
    QVector<int> parts;
    for (const QString &part : trimmed.split(QLatin1Char('.'))) {
        // Digits only: toInt alone would take "+2" or " 2".
        bool ok = !part.isEmpty() && part.size() <= 9;
        for (const QChar c : part)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok)
            return QVersionNumber();
        parts.append(part.toInt());
    }
    return QVersionNumber(parts).normalized();
}

bool BrelCheckForUpdate::isNewerVersion(const QString &offered, const QString &installed)
{
    const QVersionNumber offeredVersion = versionFromText(offered);
    const QVersionNumber installedVersion = versionFromText(installed);
    if (offeredVersion.isNull() || installedVersion.isNull())
        return false;
    return offeredVersion > installedVersion;
}

bool BrelCheckForUpdate::reminderDue(const QString &dateText, const QDate &today)
{
    const QDate date = QDate::fromString(dateText, QLatin1String(kDateFormat));
    return date.isValid() && date <= today;
}

QUrl BrelCheckForUpdate::acceptedServerUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!isHttps(url) || !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != QLatin1String("/")) ||
        url.hasQuery() || url.hasFragment())
        return QUrl();
    QUrl server;
    server.setScheme(url.scheme());
    server.setHost(url.host());
    server.setPort(url.port());
    return server;
}

QWidget *BrelCheckForUpdate::findTopLevelWidget(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(widget) && widget->objectName() == name)
            return widget;
    return nullptr;
}

bool BrelCheckForUpdate::checkOnStartupEnabled() const
{
    return QSettings().value(QStringLiteral("CheckForUpdate/CheckOnStartup"), true).toBool();
}

bool BrelCheckForUpdate::reminderDue()
{
    return reminderDue(QSettings().value(QStringLiteral("CheckForUpdate/Date")).toString(), today());
}

void BrelCheckForUpdate::start()
{
    checkForUpdate(true);
}

void BrelCheckForUpdate::checkForUpdate(bool manual)
{
    if (!isHttps(m_updaterUrl)) {
        fprintf(stderr, "Update check skipped: the updater address is not an https URL\n");
        return;
    }
    // Owned by the window, so a transfer still running ends with it.
    BrelQFileDownloader *downloader = new BrelQFileDownloader(m_updaterUrl, this);
    downloader->setMaximumSize(BrelQFileDownloader::kUpdaterFileLimit);
    downloader->setTransferTimeout(transferTimeoutMs);
    downloader->setDeadline(deadlineMs);
    connect(downloader, &BrelQFileDownloader::downloaded, this,
            [this, downloader, manual] { evaluateUpdaterFile(downloader, manual); });
    connect(downloader, &BrelQFileDownloader::downloadError, this, [this, downloader, manual](const QString &error) {
        downloader->deleteLater();
        reportCheckFailure(manual, error);
    });
    QTimer::singleShot(checkDelayMs, downloader, &BrelQFileDownloader::start);
}

void BrelCheckForUpdate::reportCheckFailure(bool manual, const QString &reason)
{
    if (!manual) {
        fprintf(stderr, "Update check failed: %s\n", reason.toLocal8Bit().constData());
        return;
    }
    message(QMessageBox::Warning, tr("Couldn't check for updates: %1").arg(reason));
}

void BrelCheckForUpdate::evaluateUpdaterFile(BrelQFileDownloader *downloader, bool manual)
{
    downloader->deleteLater();
    // Parsed in memory: no copy lands under a predictable name in the shared temporary folder.
    QByteArray bytes = downloader->downloadedBytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    if (!readXmlSettings(buffer, map)) {
        reportCheckFailure(manual, tr("the update information is not valid XML"));
        return;
    }
    auto key = [&map](const char *name) { return map.value(QStringLiteral("Application/") + name).toString(); };

    const QString appName = QCoreApplication::applicationName();
    const QString appVersion = QCoreApplication::applicationVersion();
    if (key("Program_Name") != appName) {
        reportCheckFailure(manual, tr("the update information is for another program"));
        return;
    }
    const QString offered = key("Program_Version");
    // A version that cannot be read is a failed check, never "up to date".
    if (versionFromText(offered).isNull()) {
        reportCheckFailure(manual, tr("the update information names no valid version"));
        return;
    }
    if (!isNewerVersion(offered, appVersion)) {
        if (manual)
            message(QMessageBox::Information,
                    tr("You are up to date!\n\n%1 %2 is currently the newest version\navailable. Please "
                       "check back again for updates at\na later time.")
                        .arg(appName, appVersion));
        return;
    }

    setValueText(m_installedLabel, appVersion);
    QFont bold = m_availableLabel->font();
    bold.setWeight(75);
    m_availableLabel->setFont(bold);
    setValueText(m_availableLabel, offered.trimmed());
    setValueText(m_dateLabel,
                 key("Program_Release_Year") + '-' + key("Program_Release_Month") + '-' + key("Program_Release_Day"));
    setValueText(m_statusLabel, key("Program_Release_Status"));

    // An installer is offered only over https and with a hash to verify it by;
    // otherwise "Install Update" says which is missing.
    const QUrl installer(key("Primary_Download_URL"));
    const QString sha = key("Primary_Download_SHA256").trimmed();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!isHttps(installer))
        m_installProblem = tr("This update can't be installed: it names no https download address.");
    else if (!hex.match(sha).hasMatch())
        m_installProblem = tr("This update can't be installed: it has no valid SHA-256 checksum to verify it by.");
    else
        m_installProblem.clear();
    const bool offerable = m_installProblem.isEmpty();
    m_downloadPanel->setUrl(offerable ? installer : QUrl());
    m_offeredSha256 = offerable ? sha.toLower() : QString();

    // A valid offer is shown even when its notes cannot be had.
    const QUrl notesUrl(key("Changelog_File_URL"));
    if (!isHttps(notesUrl)) {
        showOfferWithoutNotes();
        return;
    }
    BrelQFileDownloader *notes = new BrelQFileDownloader(notesUrl, this);
    notes->setMaximumSize(BrelQFileDownloader::kNotesLimit);
    notes->setTransferTimeout(transferTimeoutMs);
    notes->setDeadline(deadlineMs);
    connect(notes, &BrelQFileDownloader::downloaded, this, [this, notes] { showReleaseNotes(notes); });
    connect(notes, &BrelQFileDownloader::downloadError, this, [this, notes] {
        notes->deleteLater();
        showOfferWithoutNotes();
    });
    QTimer::singleShot(0, notes, &BrelQFileDownloader::start);
}

// The page is parsed away from the GUI thread (through the seam: in this process or
// in a worker of the file service); the window waits for the answer at most
// notesParseDeadlineMs from when the parse starts, not while the request waits
// for the file service (one request at a time: an import, or the parse of an
// earlier check). A late answer, or one for an earlier page, is dropped.
void BrelCheckForUpdate::showReleaseNotes(BrelQFileDownloader *downloader)
{
    const QByteArray page = downloader->downloadedBytes();
    downloader->deleteLater();
    const quint64 request = ++m_notesRequest;
    m_notesDeadline->stop();
    const ParseSeam parse = parseReleaseNotes ? parseReleaseNotes : ParseSeam(parseInProcess);
    const std::shared_ptr<NotesGate> gate = m_notesGate;
    try {
        std::thread([parse, page, request, gate] {
            QByteArray modelBytes;
            const bool ok = parse(page, modelBytes, [&gate, request] {
                gate->post([request](BrelCheckForUpdate *window) { window->releaseNotesParseStarted(request); });
            });
            gate->post([request, ok, modelBytes](BrelCheckForUpdate *window) {
                window->releaseNotesParsed(request, ok, modelBytes);
            });
        }).detach();
    } catch (const std::system_error &) {
        m_notesDeadline->start(0); // no thread to be had: our line
    }
}

void BrelCheckForUpdate::releaseNotesParseStarted(quint64 request)
{
    if (request == m_notesRequest)
        m_notesDeadline->start(notesParseDeadlineMs + kNotesAnswerSlackMs);
}

void BrelCheckForUpdate::releaseNotesParsed(quint64 request, bool ok, const QByteArray &modelBytes)
{
    // The deadline moves the request on, so an answer after it is dropped here.
    if (request != m_notesRequest)
        return;
    m_notesDeadline->stop();
    ReleaseNotesModel model;
    QTextDocument *document = new QTextDocument(m_notesBrowser);
    if (ok && brelReadReleaseNotesModel(modelBytes, model))
        buildReleaseNotesDocument(model, *document);
    else
        buildReleaseNotesLine(releaseNotesUnavailableText(), *document);
    showNotesDocument(document);
}

// The browser gets each document once, whole; the one it had goes.
void BrelCheckForUpdate::showNotesDocument(QTextDocument *document)
{
    QTextDocument *previous = m_notesDocument;
    m_notesBrowser->setDocument(document);
    m_notesDocument = document;
    delete previous;
    presentOffer();
}

void BrelCheckForUpdate::showOfferWithoutNotes()
{
    QTextDocument *document = new QTextDocument(m_notesBrowser);
    buildReleaseNotesLine(tr("The release notes couldn't be loaded."), *document);
    showNotesDocument(document);
}

void BrelCheckForUpdate::presentOffer()
{
    m_notesBrowser->update();
    m_notesGroup->show();
    if (isHidden())
        show();
    emit updateAvailable();
}

void BrelCheckForUpdate::installUpdate()
{
    if (!m_installProblem.isEmpty()) {
        message(QMessageBox::Information, m_installProblem);
        return;
    }
    m_downloadGroup->show();
    if (!m_downloadPanel->isDownloading())
        m_expectedSha256 = m_offeredSha256;
    m_downloadPanel->start();
}

void BrelCheckForUpdate::launchDownloadedFile()
{
    const QString path = m_downloadPanel->downloadedFilePath();
    if (path.isEmpty())
        return;
    if (m_expectedSha256.isEmpty() ||
        m_downloadPanel->downloadedSha256().compare(m_expectedSha256, Qt::CaseInsensitive) != 0) {
        QFile::remove(path);
        message(QMessageBox::Information, tr("The downloaded update could not be verified and was removed."));
        return;
    }
    if (!isOpenableInstaller(path)) {
        openWithDesktop(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        message(QMessageBox::Information, tr("The update was saved to %1.").arg(path));
        return;
    }
    if (message(QMessageBox::Information,
                tr("Do you want to close the application for the update process to complete?"),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (!openWithDesktop(QUrl::fromLocalFile(path)))
        return;
    if (QWidget *mainWindow = findTopLevelWidget(QStringLiteral("AppMainWindow")))
        mainWindow->close();
}

void BrelCheckForUpdate::remindLater()
{
    QSettings().setValue(QStringLiteral("CheckForUpdate/Date"),
                         today().addDays(m_reminderDays).toString(QLatin1String(kDateFormat)));
    close();
}

void BrelCheckForUpdate::closeEvent(QCloseEvent *event)
{
    m_downloadPanel->abort();
    m_notesGroup->hide();
    m_downloadGroup->hide();
    event->accept();
}

} // namespace BRELLIK_NAMESPACE
