#pragma once
// The "Software Update" window: asks the maker's server (https only) whether a
// newer version exists, shows its data and release notes, and downloads, verifies
// (SHA-256 from the updater file) and hands the installer to the desktop's opener.
// Built hidden and without parent by the main window, which deletes it.
#include "platform/qvglobal.h"

#include <QDate>
#include <QMessageBox>
#include <QUrl>
#include <QVersionNumber>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class QTextDocument;
class QTimer;

namespace BRELLIK_NAMESPACE {

class BrelQFileDownloader;
class BrelQFileDownloaderWidget;

class BrelCheckForUpdate : public QWidget
{
    Q_OBJECT
public:
    explicit BrelCheckForUpdate(const QUrl &updaterUrl, QWidget *parent = nullptr);
    ~BrelCheckForUpdate() override;
    QUrl updaterUrl() const { return m_updaterUrl; }

    // Process-wide seams, set by tests before a window is built.
    static std::function<int(QMessageBox &)> execMessageBox; // empty: exec()
    static std::function<QDate()> currentDate;               // empty: today
    static int checkDelayMs;                                 // 1000
    static std::function<bool(const QUrl &)> openUrl;        // empty: QDesktopServices
    // Stall timeout and overall deadline of the updater file's and notes' transfers.
    static int transferTimeoutMs;                            // 30000
    static int deadlineMs;                                   // 60000
    // The release notes' parse: the page's bytes in, the model's bytes out (read back
    // with brelReadReleaseNotesModel, so they may come from another process); false
    // when it failed. Called on a thread of its own, never the GUI thread, so a
    // parse that blocks until its deadline leaves the window answering. It calls
    // `started` once when the parse itself begins (a worker of the file service
    // may first wait for the request before it). Default: in this process.
    using ParseSeam = std::function<bool(const QByteArray &page, QByteArray &modelBytes,
                                         const std::function<void()> &started)>;
    static ParseSeam parseReleaseNotes;
    // How long the parse may run once started; the window then shows "The release
    // notes couldn't be shown." (and drops a late answer) after this and the
    // answer's way back (kNotesAnswerSlackMs). With the transfers it keeps the
    // window within a second of the check.
    static int notesParseDeadlineMs;                         // 700
    static constexpr int kNotesAnswerSlackMs = 50;

    // Decisions, exposed for tests.
    // Plain dot-separated decimal numbers only (blanks around allowed), normalized
    // (1.0.1106.0 is 1.0.1106); null for anything else.
    static QVersionNumber versionFromText(const QString &text);
    static bool isNewerVersion(const QString &offered, const QString &installed);
    static bool reminderDue(const QString &dateText, const QDate &today);
    // The server part of the updater URL when `text` is a bare https origin
    // (any port, no user info, path empty or "/", no query or fragment), else empty.
    static QUrl acceptedServerUrl(const QString &text);
    static QString updaterPath() { return QStringLiteral("/quorvaneviewer/download/files/quorvaneviewer_updater.xml"); }
    static QWidget *findTopLevelWidget(const QString &name);

    BrelQFileDownloaderWidget *downloadPanel() const { return m_downloadPanel; }
    QLabel *installedVersionLabel() const { return m_installedLabel; }
    QLabel *availableVersionLabel() const { return m_availableLabel; }
    QLabel *releaseDateLabel() const { return m_dateLabel; }
    QLabel *releaseStatusLabel() const { return m_statusLabel; }
    QTextBrowser *releaseNotesBrowser() const { return m_notesBrowser; }
    QGroupBox *releaseNotesGroup() const { return m_notesGroup; }
    QGroupBox *downloadGroup() const { return m_downloadGroup; }
    QPushButton *installButton() const { return m_installButton; }
    QPushButton *remindButton() const { return m_remindButton; }
    QString expectedSha256() const { return m_expectedSha256; }

signals:
    void updateAvailable();

public slots:
    void start();
    void launchDownloadedFile();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void checkForUpdate(bool manual);
    void evaluateUpdaterFile(BrelQFileDownloader *downloader, bool manual);
    void showReleaseNotes(BrelQFileDownloader *downloader);
    void releaseNotesParseStarted(quint64 request);
    void releaseNotesParsed(quint64 request, bool ok, const QByteArray &modelBytes);
    void showNotesDocument(QTextDocument *document);
    void showOfferWithoutNotes();
    void presentOffer();
    // A check that could not answer: a box in a manual check, a line on stderr otherwise.
    void reportCheckFailure(bool manual, const QString &reason);
    int message(QMessageBox::Icon icon, const QString &text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    bool checkOnStartupEnabled() const;
    bool reminderDue();
    void installUpdate();
    void remindLater();
    int showBox(QMessageBox &box);
    static QDate today();

    QGroupBox *m_notesGroup;
    QGridLayout *m_layout;
    QPushButton *m_installButton;
    QPushButton *m_remindButton;
    QLabel *m_titleLabel;
    QLabel *m_installedLabel;
    QLabel *m_availableLabel;
    QLabel *m_dateLabel;
    QLabel *m_statusLabel;
    QTextBrowser *m_notesBrowser;
    QGroupBox *m_downloadGroup;
    BrelQFileDownloaderWidget *m_downloadPanel;
    int m_reminderDays = 7;
    QUrl m_updaterUrl;
    QString m_offeredSha256;  // from the updater file
    QString m_expectedSha256; // the one the running download must match
    QString m_installProblem; // why the offer cannot be installed; empty when it can
    QCheckBox *m_startupCheck;
    quint64 m_notesRequest = 0; // the parse whose answer is awaited; earlier ones are dropped
    QTimer *m_notesDeadline;
    // The parse threads' way back to this window; closed when it goes or the
    // application quits.
    struct NotesGate;
    std::shared_ptr<NotesGate> m_notesGate;
    QTextDocument *m_notesDocument = nullptr; // the browser's, owned by it
};

} // namespace BRELLIK_NAMESPACE
