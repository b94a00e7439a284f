#include "update/brelqfiledownloader.h"

#include "update/brelstreamhasher.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace BRELLIK_NAMESPACE {

namespace {

constexpr int kMaxNameBytes = 120;
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// The reply must hold a whole gathered piece, or a transfer would wait on itself.
static_assert(BrelQFileDownloader::kGatherBytes <= kReadBufferBytes / 2, "the reply buffers a gathered piece");
// Enough numbered names for any real folder; past this the save fails.
constexpr int kMaxNumber = 10000;

// Trims text to at most `bytes` UTF-8 bytes without splitting a character.
QString truncateUtf8(const QString &text, int bytes)
{
    QString out;
    int used = 0;
    for (int i = 0; i < text.size(); ++i) {
        int n = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            n = 2;
        const QString piece = text.mid(i, n);
        const int size = piece.toUtf8().size();
        if (used + size > bytes)
            break;
        out += piece;
        used += size;
        i += n - 1;
    }
    return out;
}

// Where a name's suffix starts: its last dot, with ".tar.gz" and ".tar.xz" taken
// whole; -1 without one (no dot, or only a leading one).
int suffixStart(const QString &name)
{
    for (const char *twoPart : {".tar.gz", ".tar.xz"}) {
        const QLatin1String suffix(twoPart);
        if (name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive))
            return name.size() - suffix.size();
    }
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? dot : -1;
}

// The URL's last path segment, made safe as a name inside one folder: no control
// characters (NUL included), no separators, no format characters (bidi controls
// would show "x\u202Ebed.sh" as "x.hs.deb"), no leading dots (no "..", no dot
// files), at most 120 UTF-8 bytes with the suffix kept.
QString sanitisedName(const QUrl &url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QString name;
    name.reserve(segment.size());
    for (int i = 0; i < segment.size(); ++i) {
        const QChar c = segment.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < segment.size() && segment.at(i + 1).isLowSurrogate();
        const uint code = pair ? QChar::surrogateToUcs4(c, segment.at(i + 1)) : c.unicode();
        if (QChar::category(code) == QChar::Other_Format) {
            i += pair ? 1 : 0;
            continue;
        }
        if (code < 0x20 || code == 0x7f || QChar::category(code) == QChar::Other_Control || c == QLatin1Char('\\') ||
            c == QLatin1Char('/') || c == QLatin1Char(':'))
            name += QLatin1Char('_');
        else
            name += c;
    }
    int lead = 0;
    while (lead < name.size() && name.at(lead) == QLatin1Char('.'))
        ++lead;
    name.remove(0, lead);
    if (name.toUtf8().size() > kMaxNameBytes) {
        const int dot = suffixStart(name);
        const QString suffix = dot > 0 ? name.mid(dot) : QString();
        const int suffixBytes = suffix.toUtf8().size();
        if (suffixBytes > 0 && suffixBytes < kMaxNameBytes / 2)
            name = truncateUtf8(name.left(dot), kMaxNameBytes - suffixBytes) + suffix;
        else
            name = truncateUtf8(name, kMaxNameBytes);
    }
    return name;
}

// Candidate n for a URL: n < 0 the plain name, else the number before the suffix
// (setup.0.exe, x.0.tar.gz, notes.0), so the name still tells what it is. An empty
// name is the application's.
QString candidateName(const QString &sanitised, int n)
{
    const QString name = sanitised.isEmpty() ? QCoreApplication::applicationName() : sanitised;
    if (n < 0)
        return name;
    const int dot = suffixStart(name);
    const QString number = QLatin1Char('.') + QString::number(n);
    return dot < 0 ? name + number : name.left(dot) + number + name.mid(dot);
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Taken also when it is a symbolic link, dangling or not.
bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Moves `from` to `to` only when nothing, not even a dangling link, is at `to`.
// QFile::rename falls back to copying, which would write through such a link.
bool moveNoReplace(const QString &from, const QString &to, bool &taken)
{
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    taken = false;
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        taken = true;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing name too.
    if (::link(a.constData(), b.constData()) != 0) {
        taken = errno == EEXIST;
        return false;
    }
    ::unlink(a.constData());
    return true;
}

enum class Claim { Done, Taken, Failed };

// Walks the URL's candidate names in the folder, skipping taken ones, until `claim`
// takes one (its path is returned) or fails for another reason (empty result).
QString claimFreshName(const QUrl &url, const QString &folder, const std::function<Claim(const QString &)> &claim)
{
    const QString sanitised = sanitisedName(url);
    for (int n = -1; n < kMaxNumber; ++n) {
        const QString path = joinPath(folder, candidateName(sanitised, n));
        if (nameTaken(path))
            continue;
        switch (claim(path)) {
        case Claim::Done:
            return path;
        case Claim::Taken:
            continue; // taken meanwhile
        case Claim::Failed:
            return QString();
        }
    }
    return QString();
}

} // namespace

BrelQFileDownloader::BrelQFileDownloader(const QUrl &url, QObject *parent) : QObject(parent), m_url(url)
{
    qRegisterMetaType<QNetworkReply *>();
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &BrelQFileDownloader::onStallCheck);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &BrelQFileDownloader::onDeadline);
    connect(&m_rateTimer, &QTimer::timeout, this, &BrelQFileDownloader::onRateCheck);
}

BrelQFileDownloader::~BrelQFileDownloader()
{
    m_done = true;
    dropReply();
    // m_hasher (declared later) joins its worker first; m_partFile then removes the
    // unfinished file as it goes.
}

void BrelQFileDownloader::setCredentials(const QPair<QString, QString> &credentials)
{
    m_credentials = credentials;
}

void BrelQFileDownloader::setMaximumSize(qint64 bytes)
{
    m_maximumSize = bytes;
}

void BrelQFileDownloader::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = ms;
}

void BrelQFileDownloader::setDeadline(int ms)
{
    m_deadlineMs = ms;
}

void BrelQFileDownloader::setSlowWindow(int ms)
{
    m_slowWindowMs = ms;
}

void BrelQFileDownloader::setTargetDirectory(const QString &folder)
{
    m_targetDirectory = folder;
}

QString BrelQFileDownloader::downloadedData() const
{
    const int zero = m_downloadedBytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? m_downloadedBytes : m_downloadedBytes.left(zero));
}

void BrelQFileDownloader::start()
{
    if (m_reply || m_done)
        return;
    if (!m_targetDirectory.isEmpty()) {
        QString stem = sanitisedName(m_url);
        if (stem.isEmpty())
            stem = QCoreApplication::applicationName();
        m_partFile = std::make_unique<QTemporaryFile>(joinPath(m_targetDirectory, QLatin1Char('.') + stem +
                                                                                      QStringLiteral(".XXXXXX")));
        if (!m_partFile->open()) {
            const int error = errno;
            m_partFile.reset();
            m_done = true;
            emit downloadError(isFullDisk(error) ? fullDiskText() : tr("Couldn't create a file in %1").arg(m_targetDirectory));
            return;
        }
        // The worker writes the part file through its descriptor; the QTemporaryFile
        // only names, sizes, renames or removes it, once the worker has stopped.
        m_hasher = std::make_unique<BrelStreamHasher>(m_partFile->handle());
        // From the worker thread: queued to this one, and dropped with this object.
        m_hasher->setFreedCallback(
            [this] { QMetaObject::invokeMethod(this, [this] { gatherIntoFile(); }, Qt::QueuedConnection); });
    }
    connect(&m_manager, &QNetworkAccessManager::finished, this, &BrelQFileDownloader::finished,
            Qt::UniqueConnection);

    QNetworkRequest request(m_url);
    // Set by us, so Qt inflates nothing: the caps count the bytes that arrive, and an
    // installer a server marks as gzip-encoded is stored byte for byte.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_manager.get(request);
    if (m_partFile)
        m_reply->setReadBufferSize(kReadBufferBytes);
    m_sinceActivity.start();
    if (m_transferTimeoutMs > 0)
        m_stallTimer.start(m_transferTimeoutMs);
    if (!m_partFile && m_deadlineMs > 0)
        m_deadlineTimer.start(m_deadlineMs);
    if (m_partFile && m_slowWindowMs > 0) {
        m_arrivedAtWindowStart = 0;
        m_rateTimer.start(m_slowWindowMs);
    }
    connect(m_reply, &QNetworkReply::downloadProgress, this, &BrelQFileDownloader::downloadProgress);
    connect(m_reply, &QNetworkReply::readyRead, this, &BrelQFileDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &BrelQFileDownloader::onMetaDataChanged);
    QNetworkReply *reply = m_reply;
    connect(&m_manager, &QNetworkAccessManager::authenticationRequired, reply,
            [this, reply](QNetworkReply *asking, QAuthenticator *authenticator) {
                // Only our own reply, and only with a pair to give: an empty answer
                // lets the request fail with its authentication error.
                if (asking != reply || m_credentials.first.isEmpty())
                    return;
                authenticator->setUser(m_credentials.first);
                authenticator->setPassword(m_credentials.second);
            });
    emit startDownload();
}

// Fails the transfer once nothing has arrived for the whole timeout, else waits
// for the rest of it.
void BrelQFileDownloader::onStallCheck()
{
    if (m_done || !m_reply)
        return;
    const qint64 idle = m_sinceActivity.elapsed();
    if (idle < m_transferTimeoutMs) {
        m_stallTimer.start(int(m_transferTimeoutMs - idle));
        return;
    }
    // fail() drops the reply before aborting it: our reason, not the aborted reply's
    // "Operation canceled", which reads as if the user had cancelled.
    fail(tr("The transfer stalled"));
}

// Ends with our reason: fail() drops the reply before aborting it, so the reply's
// own "Operation canceled" is not reported.
void BrelQFileDownloader::onDeadline()
{
    if (m_done || !m_reply)
        return;
    fail(tr("The transfer took longer than %1 s").arg(m_deadlineMs / 1000.0));
}

// Counts what has arrived, read or still waiting in the reply, once per window.
void BrelQFileDownloader::onRateCheck()
{
    if (m_done || !m_reply)
        return;
    const qint64 arrived = m_received + m_reply->bytesAvailable();
    if ((arrived - m_arrivedAtWindowStart) * 1000 < kMinimumRate * m_slowWindowMs) {
        fail(tr("The transfer was slower than %1 KiB/s").arg(kMinimumRate / 1024));
        return;
    }
    m_arrivedAtWindowStart = arrived;
}

// Only 2xx, 304 and 306 carry the body asked for: anything else fails with its
// status (and the server's reason phrase, shown as plain text), whatever its body.
QString BrelQFileDownloader::statusFailure() const
{
    const QVariant attribute = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!attribute.isValid())
        return QString();
    const int status = attribute.toInt();
    switch (status) {
    case 301: case 302: case 303: case 305: case 307: case 308:
        // Never followed (the request keeps Qt's manual policy), but reported.
        return tr("Redirect (%1) not followed").arg(status);
    case 304: case 306:
        return QString();
    default:
        break;
    }
    if (status >= 200 && status < 300)
        return QString();
    const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return tr("The server answered %1 %2").arg(status).arg(reason).trimmed();
}

void BrelQFileDownloader::onMetaDataChanged()
{
    m_sinceActivity.start();
    if (m_done || !m_reply)
        return;
    const QString refused = statusFailure();
    if (!refused.isEmpty()) {
        fail(refused);
        return;
    }
    if (m_maximumSize <= 0)
        return;
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > m_maximumSize)
        fail(tr("File is too large"));
}

// The cap counts every byte that has arrived, read or still waiting; past it the
// transfer fails.
bool BrelQFileDownloader::withinCap(qint64 waiting)
{
    if (m_maximumSize <= 0 || m_received + waiting <= m_maximumSize)
        return true;
    fail(tr("File is too large"));
    return false;
}

// Takes everything the reply holds: kept in memory, or copied into the worker's
// buffers to be written and hashed. The cap counts before anything is read.
bool BrelQFileDownloader::storeAvailable()
{
    const qint64 waiting = m_reply->bytesAvailable();
    if (!withinCap(waiting))
        return false;
    if (!m_partFile) {
        const QByteArray piece = m_reply->read(waiting);
        m_received += piece.size();
        m_downloadedBytes += piece;
        return true;
    }
    // A failed write shows up one piece late at most; completeFile() checks the rest.
    if (m_hasher->writeFailed()) {
        fail(writeFailure(m_hasher->writeError()));
        return false;
    }
    m_received += m_hasher->addFrom(*m_reply, waiting);
    return true;
}

void BrelQFileDownloader::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    m_sinceActivity.start();
    if (m_partFile)
        gatherIntoFile();
    else
        storeAvailable();
}

// File mode: hands what waits to the worker's free buffers without waiting for one
// (a wait here would leave this thread's events waiting on the disk). What they
// cannot take stays in the reply until the worker frees a buffer and calls back.
// The reply is bounded from the first byte, so Qt's network thread never holds
// more than kReadBufferBytes of the body for this thread, however long this
// thread is busy.
void BrelQFileDownloader::gatherIntoFile()
{
    if (m_done || !m_reply || !m_hasher)
        return;
    const qint64 waiting = m_reply->bytesAvailable();
    if (!withinCap(waiting))
        return;
    if (waiting < kGatherBytes)
        return; // more to come, or finished() takes the tail
    // A failed write shows up one piece late at most; completeFile() checks the rest.
    if (m_hasher->writeFailed()) {
        fail(writeFailure(m_hasher->writeError()));
        return;
    }
    // A partial take has the worker call back once a buffer is free.
    m_received += m_hasher->takeFrom(*m_reply, waiting);
}

void BrelQFileDownloader::finished(QNetworkReply *_reply)
{
    if (m_done || _reply != m_reply)
        return;
    const QString refused = statusFailure();
    if (!refused.isEmpty()) {
        fail(refused);
        return;
    }
    if (_reply->error() != QNetworkReply::NoError) {
        fail(_reply->errorString());
        return;
    }
    if (!storeAvailable())
        return;
    if (m_partFile && !completeFile())
        return;
    m_done = true;
    dropReply();
    emit downloaded();
}

// Flushes, checks and moves the finished temporary file to its final name.
bool BrelQFileDownloader::completeFile()
{
    // Waits for the worker's last chunks: the end signal carries a finished hash
    // of a complete file.
    const QByteArray digest = m_hasher->result();
    if (m_hasher->writeFailed() || m_partFile->size() != m_received) {
        fail(writeFailure(m_hasher->writeError()));
        return false;
    }
    const QString partPath = m_partFile->fileName();
    const QString path = claimFreshName(m_url, m_targetDirectory, [&partPath](const QString &candidate) {
        bool taken = false;
        if (moveNoReplace(partPath, candidate, taken))
            return Claim::Done;
        return taken ? Claim::Taken : Claim::Failed;
    });
    if (path.isEmpty()) {
        fail(tr("Couldn't save the file in %1").arg(m_targetDirectory));
        return false;
    }
    m_hasher.reset();
    m_partFile->setAutoRemove(false);
    m_partFile.reset();
    m_savedFilePath = path;
    m_sha256 = QString::fromLatin1(digest.toHex());
    return true;
}

bool BrelQFileDownloader::isFullDisk(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

QString BrelQFileDownloader::fullDiskText() const
{
    return tr("There is not enough space in %1 for the update.").arg(m_targetDirectory);
}

// What the user is told of a failed write: the folder, never the hidden part file.
QString BrelQFileDownloader::writeFailure(int error) const
{
    if (isFullDisk(error))
        return fullDiskText();
    if (error != 0)
        return tr("Couldn't write the update in %1: %2").arg(m_targetDirectory, QString::fromLocal8Bit(std::strerror(error)));
    return tr("Couldn't write the update in %1").arg(m_targetDirectory);
}

void BrelQFileDownloader::dropReply()
{
    m_stallTimer.stop();
    m_deadlineTimer.stop();
    m_rateTimer.stop();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        disconnect(&m_manager, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void BrelQFileDownloader::fail(const QString &reason)
{
    m_done = true;
    dropReply();
    m_hasher.reset(); // joins the worker before the file closes
    m_partFile.reset();
    emit downloadError(reason);
}

void BrelQFileDownloader::abort()
{
    m_done = true;
    dropReply();
    m_hasher.reset(); // joins the worker before the file closes
    m_partFile.reset();
}

bool BrelQFileDownloader::saveToDirectory(const QString &folder)
{
    if (m_downloadedBytes.isEmpty() || folder.isEmpty())
        return false;
    const QString path = claimFreshName(m_url, folder, [this](const QString &candidate) {
        QFile file(candidate);
        // NewOnly (O_EXCL) refuses anything at the name, a dangling link included.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return nameTaken(candidate) ? Claim::Taken : Claim::Failed;
        const bool written = file.write(m_downloadedBytes) == m_downloadedBytes.size() && file.flush();
        file.close();
        if (!written || file.error() != QFileDevice::NoError) {
            file.remove();
            return Claim::Failed;
        }
        return Claim::Done;
    });
    if (path.isEmpty())
        return false;
    m_savedFilePath = path;
    return true;
}

QString BrelQFileDownloader::uniqueFileNameForUrl(const QUrl &url, const QString &folder)
{
    const QString path = claimFreshName(url, folder, [](const QString &) { return Claim::Done; });
    return path.isEmpty() ? candidateName(sanitisedName(url), kMaxNumber) : QFileInfo(path).fileName();
}

} // namespace BRELLIK_NAMESPACE
