#pragma once
// The download panel: one installer download at a time, streamed into the folder
// of its "Download to: " field, with size, rate and time left. It owns its
// downloader while one runs and releases it (deferred) when the transfer ends.
#include "platform/qvglobal.h"

#include <QElapsedTimer>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace BRELLIK_NAMESPACE {

class BrelProgressWidget;
class BrelQFileDownloader;

QString formatDuration(int seconds, bool withDays);
QString formatByteSize(quint64 bytes);

// What the panel shows for one progress report: the rate in its unit, and for a
// known total (> 0) the fraction and the time left ("0" when unknown).
struct DownloadStatistics
{
    qint64 total = 0;
    double fraction = 0.0;
    double rate = 0.0;
    QString unit;
    QString timeLeft;
};
DownloadStatistics downloadStatistics(qint64 received, qint64 total, qint64 elapsedMs);
// The process-wide folder the "&Browse..." dialog starts in (home at start).
QString lastDirectory();
void setLastDirectory(const QString &path);

class BrelQFileDownloaderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit BrelQFileDownloaderWidget(QWidget *parent = nullptr);
    ~BrelQFileDownloaderWidget() override;

    void setUrl(const QUrl &url) { m_url = url; }
    QUrl url() const { return m_url; }
    QString downloadedFilePath() const { return m_downloadedFilePath; }
    QString downloadedSha256() const { return m_downloadedSha256; }
    bool isDownloading() const { return m_downloader != nullptr; }

    void updateStatistics(qint64 received, qint64 total, double fraction, double rate, const QString &unit,
                          const QString &timeLeft);

    QLineEdit *targetFolderField() const { return m_folderField; }
    QLabel *fileSizeLabel() const { return m_fileSizeLabel; }
    QLabel *downloadedLabel() const { return m_downloadedLabel; }
    QLabel *transferRateLabel() const { return m_rateLabel; }
    QLabel *timeLeftLabel() const { return m_timeLeftLabel; }
    BrelProgressWidget *progressWidget() const { return m_progress; }

    // Test seam for the folder dialog (parent, caption, start folder); empty: the real one.
    std::function<QString(QWidget *, const QString &, const QString &)> chooseDirectory;
    // Stall timeout and slow-transfer window handed to each downloader.
    int transferTimeoutMs;
    int slowWindowMs;

    // The folder the "Download to: " text names: a leading "~/" is the home folder;
    // empty when the text is empty or another relative path (`problem` says why).
    static QString resolveTargetFolder(const QString &text, QString *problem = nullptr);

signals:
    void startDownload();
    void downloaded();
    // start() refused to begin (no usable folder); nothing was requested.
    void refused(const QString &reason);

public slots:
    void start();
    void abort();

private:
    void onStartDownload();
    void onProgress(qint64 received, qint64 total);
    void onDownloaded();
    void onError(const QString &reason);
    void clearStatistics();
    void releaseDownloader();
    void browse();

    BrelProgressWidget *m_progress;
    BrelQFileDownloader *m_downloader = nullptr;
    QGridLayout *m_statisticsGrid;
    QGridLayout *m_mainGrid;
    QLabel *m_fileSizeLabel;
    QLabel *m_downloadedLabel;
    QLabel *m_rateLabel;
    QLabel *m_timeLeftLabel;
    QLineEdit *m_folderField;
    QPushButton *m_browseButton;
    QPushButton *m_abortButton;
    QElapsedTimer m_clock;
    QPair<QString, QString> m_credentials;
    QUrl m_url;
    QString m_downloadedFilePath;
    QString m_downloadedSha256;
};

} // namespace BRELLIK_NAMESPACE
