#pragma once
// One HTTP(S) GET per downloader: its user creates it, calls start() once and
// discards it. Every transfer ends in exactly one of downloaded() or downloadError();
// abort() and destruction end it silently. By default the body is kept in memory
// (the updater file, the release notes); with setTargetDirectory() it streams into
// a hidden temporary file in that folder in gathered pieces, written and hashed on
// the way by a worker thread, and is moved to a fresh, never-overwriting name at the
// end (the installer).
#include "platform/qvglobal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class QTemporaryFile;

namespace BRELLIK_NAMESPACE {
class BrelStreamHasher;
}

namespace BRELLIK_NAMESPACE {

class BrelQFileDownloader : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kUpdaterFileLimit = 64 * 1024;
    static constexpr qint64 kNotesLimit = 1024 * 1024;
    static constexpr qint64 kInstallerLimit = 1024LL * 1024 * 1024;
    static constexpr int kDefaultTransferTimeoutMs = 30000;
    // Memory mode (updater file, notes): the whole transfer ends within this.
    static constexpr int kDefaultDeadlineMs = 60000;
    // File mode (installer): fewer than kMinimumRate bytes per second over a window
    // of this length fail the transfer, so a trickle cannot keep it alive for ever.
    static constexpr int kDefaultSlowWindowMs = 60000;
    static constexpr qint64 kMinimumRate = 1024;
    // File mode reads the reply once this much is waiting, or at the end: Qt hands
    // the body over in pieces of a few KiB, and each piece read would cost a write,
    // a hasher hand-over and a "buffer freed" round trip to Qt's network thread.
    static constexpr qint64 kGatherBytes = 256 * 1024;
    // File mode bounds the reply's read buffer to 1 MiB from the first byte.

    explicit BrelQFileDownloader(const QUrl &url, QObject *parent = nullptr);
    ~BrelQFileDownloader() override;

    void setCredentials(const QPair<QString, QString> &credentials);
    // A body larger than this fails with "File is too large" (0: no limit).
    void setMaximumSize(qint64 bytes);
    // A transfer that stalls this long fails (0: never).
    void setTransferTimeout(int ms);
    // Memory mode: the whole transfer must end within this (0: no deadline).
    void setDeadline(int ms);
    // File mode: the window over which kMinimumRate must hold (0: no floor).
    void setSlowWindow(int ms);
    // File mode: set before start(); the body never stays in memory.
    void setTargetDirectory(const QString &folder);

    // The kept body as UTF-8 text, up to the first zero byte.
    QString downloadedData() const;
    QByteArray downloadedBytes() const { return m_downloadedBytes; }
    // Memory mode: writes the body to a fresh name in the folder.
    bool saveToDirectory(const QString &folder);
    QString savedFilePath() const { return m_savedFilePath; }
    // File mode: the saved file's SHA-256 as lower-case hex (empty before).
    QString sha256() const { return m_sha256; }
    // Whether the reply's read buffer is bounded (file mode, from the first byte).
    bool readBufferBounded() const { return m_reply && m_partFile; }
    // Cancels the transfer without a signal and removes any partial file.
    void abort();

    // A sanitised file name for the URL that nothing in the folder has yet.
    static QString uniqueFileNameForUrl(const QUrl &url, const QString &folder);

signals:
    void startDownload();
    void downloadProgress(qint64 _bytesReceived, qint64 _bytesTotal);
    void downloaded();
    void downloadError(QString _error);

public slots:
    void start();
    void finished(QNetworkReply *_reply);

private:
    void onReadyRead();
    void onMetaDataChanged();
    void onStallCheck();
    void onDeadline();
    void onRateCheck();
    QString statusFailure() const;
    void fail(const QString &reason);
    void dropReply();
    bool withinCap(qint64 waiting);
    bool storeAvailable();
    void gatherIntoFile();
    bool completeFile();
    static bool isFullDisk(int error);
    QString fullDiskText() const;
    QString writeFailure(int error) const;

    QNetworkAccessManager m_manager;
    QPair<QString, QString> m_credentials;
    QByteArray m_downloadedBytes;
    QUrl m_url;
    QString m_savedFilePath;

    QPointer<QNetworkReply> m_reply;
    qint64 m_maximumSize = 0;
    qint64 m_received = 0;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    // The stall timeout, checked when it could have run out rather than re-armed
    // for every piece: Qt's own (QNetworkRequest::setTransferTimeout) re-arms its
    // timer through a queued call per piece, which took about 40 % of the GUI
    // thread's time in a fast download.
    QTimer m_stallTimer;
    int m_deadlineMs = kDefaultDeadlineMs;
    int m_slowWindowMs = kDefaultSlowWindowMs;
    QTimer m_deadlineTimer; // memory mode, single shot
    QTimer m_rateTimer;     // file mode, once per window
    qint64 m_arrivedAtWindowStart = 0;
    QElapsedTimer m_sinceActivity;
    bool m_done = false;
    QString m_targetDirectory;
    std::unique_ptr<QTemporaryFile> m_partFile;
    std::unique_ptr<BrelStreamHasher> m_hasher; // with m_partFile
    QString m_sha256;
};

} // namespace BRELLIK_NAMESPACE
