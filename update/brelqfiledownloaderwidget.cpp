/*
 * Runs one installer download at a time in a panel and turns its progress reports into size, rate
 * and time-left text. start() checks the folder field, creates and configures a downloader and
 * launches it after a short delay; the downloader's signals come back through lambdas to the
 * private handlers. Progress passes through downloadStatistics() and updateStatistics() to the
 * labels and the bar. A non-null m_downloader means the panel is busy, so success, error and abort
 * all end in releaseDownloader(), which makes it idle again. The folder dialog's start directory
 * is kept apart from this, for the whole process.
 */
#include "update/brelqfiledownloaderwidget.h"

#include "update/brelprogresswidget.h"
#include "update/brelqfiledownloader.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <climits>
#include <cmath>

namespace BRELLIK_NAMESPACE {

namespace {

// Returned by reference so that setLastDirectory() can assign through it; the home folder is
// looked up on the first call.
QString &lastDirectoryStore()
{
    static QString dir = QDir::homePath();
    return dir;
}

QString twoDigits(long long value)
{
    return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

} // namespace

// Without days the hours run on past 24 instead of wrapping: 90061 seconds give "25:01:01", and
// with days "1 day 01:01:01".
QString formatDuration(int seconds, bool withDays)
{
    if (!withDays) {
        const long long hours = seconds / 3600;
        const long long minutes = seconds / 60 - hours * 60;
        return twoDigits(hours) + ':' + twoDigits(minutes) + ':' + twoDigits(seconds % 60);
    }
    const int days = seconds / 86400;
    const int rest = seconds % 86400;
    return QString::number(days) + (days < 2 ? QStringLiteral(" day ") : QStringLiteral(" days ")) +
           twoDigits(rest / 3600) + ':' + twoDigits(rest % 3600 / 60) + ':' + twoDigits(rest % 60);
}

QString formatByteSize(quint64 bytes)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    // The whole part of log1024(bytes), by integers: exact at every power of 1024.
    int index = 0;
    quint64 step = 1024;
    // step stops growing at 1024^4, so it cannot overflow, and larger sizes stay in TB. 1536 bytes
    // make one pass and give 1536 / 1024, "1.50KB".
    while (index < 4 && bytes >= step) {
        ++index;
        if (index < 4)
            step *= 1024;
    }
    const double value = double(bytes) / std::pow(1024.0, index);
    return QString::number(value, 'f', 2) + QLatin1String(units[index]);
}

// The rate is the average since the clock started, not the current speed. 3145728 of 6291456 bytes
// in 2000 ms are 1572864 bytes a second: 1.5 MB/s, fraction 0.5 and "00:00:02" left.
DownloadStatistics downloadStatistics(qint64 received, qint64 total, qint64 elapsedMs)
{
    DownloadStatistics s;
    // Reports inside the first millisecond still divide by one.
    const double rate = double(received) * 1000.0 / double(std::max<qint64>(elapsedMs, 1));
    s.rate = rate;
    if (rate < 1024.0) {
        s.unit = QStringLiteral("bytes/sec");
    } else if (rate < 1048576.0) {
        s.unit = QStringLiteral("kB/s");
        s.rate = rate / 1024.0;
    } else {
        s.unit = QStringLiteral("MB/s");
        s.rate = rate / 1048576.0;
    }
    if (total <= 0) {
        // The server has not told the size: no size, percentage or time left.
        s.timeLeft = QStringLiteral("0");
        return s;
    }
    s.total = total;
    s.fraction = double(received) / double(total);
    double left = rate > 0.0 ? double(total - received) / rate : 0.0;
    // Clamped before the cast, because converting a double outside int's range is undefined; more
    // bytes received than announced would give a negative time, shown as zero.
    left = std::max(0.0, std::min(left, double(INT_MAX)));
    s.timeLeft = formatDuration(int(left), false);
    return s;
}

QString lastDirectory()
{
    return QDir(lastDirectoryStore()).absolutePath();
}

// A path that is not an existing folder, such as a file, is remembered by the folder that holds
// it.
void setLastDirectory(const QString &path)
{
    const QFileInfo info(path);
    lastDirectoryStore() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

// The widgets get this panel as parent and are deleted with it. The statistics grid starts without
// a parent and gets its owner when addLayout() puts it into the main grid.
BrelQFileDownloaderWidget::BrelQFileDownloaderWidget(QWidget *parent)
    : QWidget(parent), transferTimeoutMs(BrelQFileDownloader::kDefaultTransferTimeoutMs),
      slowWindowMs(BrelQFileDownloader::kDefaultSlowWindowMs),
      m_progress(new BrelProgressWidget(this)), m_statisticsGrid(new QGridLayout),
      m_mainGrid(new QGridLayout(this)), m_fileSizeLabel(new QLabel(this)), m_downloadedLabel(new QLabel(this)),
      m_rateLabel(new QLabel(this)), m_timeLeftLabel(new QLabel(this)), m_folderField(new QLineEdit(this)),
      m_browseButton(new QPushButton(tr("&Browse..."), this)), m_abortButton(new QPushButton(tr("Abort"), this))
{
    const char *captions[] = {"File size", "Downloaded", "Transfer rate", "Time left"};
    QLabel *values[] = {m_fileSizeLabel, m_downloadedLabel, m_rateLabel, m_timeLeftLabel};
    // Captions and value labels are paired by index, so both arrays must keep the same order.
    for (int row = 0; row < 4; ++row) {
        m_statisticsGrid->addWidget(new QLabel(tr(captions[row]), this), row, 0);
        m_statisticsGrid->addWidget(values[row], row, 1);
    }
    m_mainGrid->addLayout(m_statisticsGrid, 0, 0, 1, 3);
    m_mainGrid->addWidget(m_progress, 1, 0, 1, 3);
    m_mainGrid->addWidget(new QLabel(tr("Download to: "), this), 2, 0);
    m_mainGrid->addWidget(m_folderField, 2, 1);
    m_mainGrid->addWidget(m_browseButton, 2, 2);
    m_mainGrid->addWidget(m_abortButton, 3, 2);
    m_progress->setProgressTextVisible(false);
    m_progress->setStatusVisible(false);
    m_browseButton->setToolTip(tr("Select download directory"));
    m_abortButton->setToolTip(tr("Abort download"));
    m_folderField->setText(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));

    connect(m_abortButton, &QPushButton::clicked, this, &BrelQFileDownloaderWidget::abort);
    connect(m_browseButton, &QPushButton::clicked, this, &BrelQFileDownloaderWidget::browse);
}

BrelQFileDownloaderWidget::~BrelQFileDownloaderWidget()
{
    // Destroying the downloader cancels its transfer and removes its partial file.
    delete m_downloader;
}

// Only a bare "~" or "~/" is expanded: "~/x" keeps its slash through mid(1) and becomes home plus
// "/x", while "~name/x" counts as relative and is refused. The blank test trims, but the path
// itself is not trimmed.
QString BrelQFileDownloaderWidget::resolveTargetFolder(const QString &text, QString *problem)
{
    QString folder = text;
    if (folder.trimmed().isEmpty()) {
        if (problem)
            *problem = tr("Please choose a folder to download the update to.");
        return QString();
    }
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    // Relative to the working directory would put the installer where nobody looks.
    if (QDir::isRelativePath(folder)) {
        if (problem)
            *problem = tr("The download folder must be a full path: %1").arg(text);
        return QString();
    }
    return QDir::cleanPath(folder);
}

void BrelQFileDownloaderWidget::start()
{
    // Without a URL, or while a download runs, the call does nothing and refused() is not emitted.
    if (m_url.isEmpty() || m_downloader)
        return;
    // An installer always goes to a file: no memory mode, no guessed folder.
    QString problem;
    const QString folder = resolveTargetFolder(m_folderField->text(), &problem);
    if (folder.isEmpty()) {
        emit refused(problem);
        return;
    }
    QDir().mkpath(folder);
    // Checking the result rather than mkpath()'s return value covers a folder that existed before,
    // a failed creation and a file of the same name alike.
    if (!QFileInfo(folder).isDir()) {
        emit refused(tr("The download folder can't be created: %1").arg(folder));
        return;
    }
    m_timeLeftLabel->setToolTip(QString());
    // Created without a parent, so it is freed only by releaseDownloader() or the destructor. From
    // here on isDownloading() is true, even before the transfer starts.
    m_downloader = new BrelQFileDownloader(m_url);
    m_downloader->setCredentials(m_credentials);
    m_downloader->setTargetDirectory(folder);
    m_downloader->setMaximumSize(BrelQFileDownloader::kInstallerLimit);
    m_downloader->setTransferTimeout(transferTimeoutMs);
    m_downloader->setSlowWindow(slowWindowMs);
    // The lambdas keep this pointer and compare it with m_downloader, so a late signal from a
    // released downloader cannot touch the state of the next one.
    BrelQFileDownloader *d = m_downloader;
    // Connections die with the downloader or with this panel, whichever goes first.
    connect(d, &BrelQFileDownloader::startDownload, this, [this, d] { if (d == m_downloader) onStartDownload(); });
    connect(d, &BrelQFileDownloader::downloadProgress, this,
            [this, d](qint64 received, qint64 total) { if (d == m_downloader) onProgress(received, total); });
    connect(d, &BrelQFileDownloader::downloaded, this, [this, d] { if (d == m_downloader) onDownloaded(); });
    connect(d, &BrelQFileDownloader::downloadError, this,
            [this, d](const QString &reason) { if (d == m_downloader) onError(reason); });
    // The downloader is the timer's context: if it is destroyed within the 100 ms, its start() is
    // not called.
    QTimer::singleShot(100, d, &BrelQFileDownloader::start);
}

void BrelQFileDownloaderWidget::onStartDownload()
{
    // The clock starts with the transfer, not in start(), so the launch delay does not lower the
    // rate.
    m_clock.start();
    m_progress->start(tr("Downloading..."));
    emit startDownload();
}

void BrelQFileDownloaderWidget::onProgress(qint64 received, qint64 total)
{
    const DownloadStatistics s = downloadStatistics(received, total, m_clock.isValid() ? m_clock.elapsed() : 0);
    // s.total is passed instead of total: an unknown size, reported as zero or less, arrives as 0
    // and leaves the size label blank. The bar then keeps its position too.
    updateStatistics(received, s.total, s.fraction, s.rate, s.unit, s.timeLeft);
    if (s.total > 0)
        m_progress->setCurrentProgress(s.fraction);
}

void BrelQFileDownloaderWidget::updateStatistics(qint64 received, qint64 total, double fraction, double rate,
                                                 const QString &unit, const QString &timeLeft)
{
    // Zero stands for "nothing to show" in the numeric arguments. A negative total is raised to 0
    // first, since the unsigned cast would turn it into a huge size.
    m_fileSizeLabel->setText(total != 0 ? formatByteSize(quint64(std::max<qint64>(total, 0))) : QString());
    if (received != 0 && total > 0)
        m_downloadedLabel->setText(formatByteSize(quint64(received)) +
                                   QStringLiteral(" ( %1 % )").arg(fraction * 100.0, 2, 'f', 1));
    else if (received != 0)
        m_downloadedLabel->setText(formatByteSize(quint64(received)));
    else
        m_downloadedLabel->clear();
    m_rateLabel->setText(rate != 0.0 ? QStringLiteral("%1 %2").arg(rate, 3, 'f', 1).arg(unit) : QString());
    // Only the exact text "0" means unknown; a computed time of zero is "00:00:00" and is shown.
    m_timeLeftLabel->setText(timeLeft == QLatin1String("0") ? QString() : timeLeft);
}

void BrelQFileDownloaderWidget::clearStatistics()
{
    updateStatistics(0, 0, 0.0, 0.0, QString(), QStringLiteral("0"));
}

void BrelQFileDownloaderWidget::onDownloaded()
{
    m_progress->finish(QString());
    clearStatistics();
    // Path and hash must be copied before the release, which clears m_downloader.
    m_downloadedFilePath = m_downloader->savedFilePath();
    m_downloadedSha256 = m_downloader->sha256();
    // Released before the signal: a slot may start the next download (or abort)
    // from inside it, and must find the panel idle.
    releaseDownloader();
    emit downloaded();
}

void BrelQFileDownloaderWidget::onError(const QString &reason)
{
    m_progress->finish(QString());
    // Clears the time-left label as well, so "Error" has to be set after it.
    clearStatistics();
    m_timeLeftLabel->setText(tr("Error"));
    // The reason carries server text (a reason phrase): shown literally.
    m_timeLeftLabel->setToolTip(QStringLiteral("<qt>") + reason.toHtmlEscaped() + QStringLiteral("</qt>"));
    releaseDownloader();
}

// Also works while idle: it then only resets the display, including an "Error" left by the last
// download.
void BrelQFileDownloaderWidget::abort()
{
    m_progress->finish(QString());
    clearStatistics();
    m_timeLeftLabel->setToolTip(QString());
    if (m_downloader) {
        m_downloader->abort();
        releaseDownloader();
    }
}

void BrelQFileDownloaderWidget::releaseDownloader()
{
    if (!m_downloader)
        return;
    BrelQFileDownloader *d = m_downloader;
    // Cleared before anything else, so the panel is idle at once and the lambdas' comparison
    // fails; a second call returns at the null check above.
    m_downloader = nullptr;
    d->disconnect(this);
    // Deferred: we may be inside one of its own signals.
    d->deleteLater();
}

void BrelQFileDownloaderWidget::browse()
{
    const QString caption = tr("Open Directory");
    const QString folder =
        chooseDirectory ? chooseDirectory(this, caption, lastDirectory())
                        : QFileDialog::getExistingDirectory(this, caption, lastDirectory(),
                                                            QFileDialog::ShowDirsOnly |
                                                                QFileDialog::DontResolveSymlinks);
    // A cancelled dialog gives an empty string; the field and the remembered folder then stay as
    // they were.
    if (folder.isEmpty())
        return;
    m_folderField->setText(folder);
    setLastDirectory(folder);
}

} // namespace BRELLIK_NAMESPACE
