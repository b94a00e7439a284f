#include "update/brelcheckforupdate.h"

#include "update/brelqfiledownloader.h"
#include "update/brelqfiledownloaderwidget.h"
#include "update/brelreleasenotes.h"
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
#include <QTimer>
#include <QVersionNumber>

#include <cstdio>

namespace BRELLIK_NAMESPACE {

std::function<int(QMessageBox &)> BrelCheckForUpdate::execMessageBox;
std::function<QDate()> BrelCheckForUpdate::currentDate;
int BrelCheckForUpdate::checkDelayMs = 1000;
std::function<bool(const QUrl &)> BrelCheckForUpdate::openUrl;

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
    // Texts from the updater file are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

BrelCheckForUpdate::BrelCheckForUpdate(const QUrl &updaterUrl, QWidget *parent)
    : QWidget(parent), m_notesGroup(new QGroupBox(tr("Release Notes"), this)), m_layout(new QGridLayout(this)),
      m_installButton(new QPushButton(tr("Install Update"), this)),
      m_remindButton(new QPushButton(tr("Remind Me Later"), this)),
      m_titleLabel(new QLabel(tr("Update is available"), this)), m_installedLabel(valueLabel(this)),
      m_availableLabel(valueLabel(this)), m_dateLabel(valueLabel(this)), m_statusLabel(valueLabel(this)),
      m_notesBrowser(new ReleaseNotesBrowser(this)), m_downloadGroup(new QGroupBox(tr("Download"), this)),
      m_downloadPanel(new BrelQFileDownloaderWidget(this)), m_updaterUrl(updaterUrl),
      m_startupCheck(new QCheckBox(tr("Always check on startup"), this))
{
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

    hide();
    if (reminderDue() || checkOnStartupEnabled())
        checkForUpdate(false);
}

QDate BrelCheckForUpdate::today()
{
    return currentDate ? currentDate() : QDate::currentDate();
}

int BrelCheckForUpdate::showBox(QMessageBox &box)
{
    return execMessageBox ? execMessageBox(box) : box.exec();
}

bool BrelCheckForUpdate::isNewerVersion(const QString &offered, const QString &installed)
{
    int offeredEnd = 0, installedEnd = 0;
    const QString a = offered.trimmed(), b = installed.trimmed();
    const QVersionNumber offeredVersion = QVersionNumber::fromString(a, &offeredEnd);
    const QVersionNumber installedVersion = QVersionNumber::fromString(b, &installedEnd);
    if (offeredVersion.isNull() || installedVersion.isNull() || offeredEnd != a.size() || installedEnd != b.size())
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
    connect(downloader, &BrelQFileDownloader::downloaded, this,
            [this, downloader, manual] { evaluateUpdaterFile(downloader, manual); });
    connect(downloader, &BrelQFileDownloader::downloadError, downloader, &QObject::deleteLater);
    QTimer::singleShot(checkDelayMs, downloader, &BrelQFileDownloader::start);
}

void BrelCheckForUpdate::evaluateUpdaterFile(BrelQFileDownloader *downloader, bool manual)
{
    downloader->deleteLater();
    // Parsed in memory: no copy lands under a predictable name in the shared temporary folder.
    QByteArray bytes = downloader->downloadedBytes();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    if (!readXmlSettings(buffer, map))
        return;
    auto key = [&map](const char *name) { return map.value(QStringLiteral("Application/") + name).toString(); };

    const QString appName = QCoreApplication::applicationName();
    const QString appVersion = QCoreApplication::applicationVersion();
    if (key("Program_Name") != appName)
        return;
    const QString offered = key("Program_Version");
    if (!isNewerVersion(offered, appVersion)) {
        if (manual) {
            QMessageBox box(QMessageBox::Information, windowTitle(),
                            tr("You are up to date!\n\n%1 %2 is currently the newest version\navailable. Please "
                               "check back again for updates at\na later time.")
                                .arg(appName, appVersion),
                            QMessageBox::Ok, nullptr);
            showBox(box);
        }
        return;
    }

    m_installedLabel->setText(appVersion);
    QFont bold = m_availableLabel->font();
    bold.setWeight(75);
    m_availableLabel->setFont(bold);
    m_availableLabel->setText(offered);
    m_dateLabel->setText(key("Program_Release_Year") + '-' + key("Program_Release_Month") + '-' +
                         key("Program_Release_Day"));
    m_statusLabel->setText(key("Program_Release_Status"));

    // An installer is offered only over https and with a hash to verify it by.
    const QUrl installer(key("Primary_Download_URL"));
    const QString sha = key("Primary_Download_SHA256").trimmed();
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    const bool offerable = isHttps(installer) && hex.match(sha).hasMatch();
    m_downloadPanel->setUrl(offerable ? installer : QUrl());
    m_offeredSha256 = offerable ? sha.toLower() : QString();

    const QUrl notesUrl(key("Changelog_File_URL"));
    if (!isHttps(notesUrl))
        return;
    BrelQFileDownloader *notes = new BrelQFileDownloader(notesUrl, this);
    notes->setMaximumSize(BrelQFileDownloader::kNotesLimit);
    connect(notes, &BrelQFileDownloader::downloaded, this, [this, notes] { showReleaseNotes(notes); });
    connect(notes, &BrelQFileDownloader::downloadError, notes, &QObject::deleteLater);
    QTimer::singleShot(0, notes, &BrelQFileDownloader::start);
}

void BrelCheckForUpdate::showReleaseNotes(BrelQFileDownloader *downloader)
{
    m_notesBrowser->setHtml(releaseNotesHtml(downloader->downloadedBytes()));
    m_notesBrowser->update();
    m_notesGroup->show();
    downloader->deleteLater();
    if (isHidden())
        show();
    emit updateAvailable();
}

void BrelCheckForUpdate::installUpdate()
{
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
        QMessageBox box(QMessageBox::Information, windowTitle(),
                        tr("The downloaded update could not be verified and was removed."), QMessageBox::Ok,
                        nullptr);
        showBox(box);
        return;
    }
    if (!isOpenableInstaller(path)) {
        openWithDesktop(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        QMessageBox box(QMessageBox::Information, windowTitle(), tr("The update was saved to %1.").arg(path),
                        QMessageBox::Ok, nullptr);
        showBox(box);
        return;
    }
    QMessageBox question(QMessageBox::Information, windowTitle(),
                         tr("Do you want to close the application for the update process to complete?"),
                         QMessageBox::Yes | QMessageBox::No, nullptr);
    if (showBox(question) != QMessageBox::Yes)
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
