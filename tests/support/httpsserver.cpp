/*
 * Answers HTTPS requests on the loopback address with canned responses. incomingConnection()
 * encrypts each connection and gathers its request until the head is complete, then serve() picks
 * the route, writes the response head and leaves the body to a BodySender, which the draining
 * socket or a timer drives. Routes and request logs are shared between threads under m_mutex,
 * while certificate and key are set by start() before it listens. HttpsServerThread runs all of
 * this in its own event loop.
 */
#include "httpsserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace qvtest {

namespace {

// pump() tests the pending amount before it adds a chunk, so the buffer can pass kMaxPending by up
// to one chunk.
constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kMaxPending = 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Streams one response body: from memory or from a file, in chunks as the socket drains.
struct BodySender : QObject
{
    QSslSocket *socket;
    QByteArray memory;
    std::unique_ptr<QFile> file;
    qint64 offset = 0;
    qint64 limit = 0; // bytes to send
    // Cleared when the disconnect is asked for, so a later pump() does not ask again.
    bool closeAtEnd = true;
    bool trickle = false; // one small chunk per trickleInterval ms
    int trickleBytes = 16 * 1024;
    int trickleInterval = 50;

    explicit BodySender(QSslSocket *s) : QObject(s), socket(s) {}

    // Sends what fits now and returns; offset keeps the place for the next call, which comes from
    // the socket's signal or from the timer below.
    void pump()
    {
        if (trickle) {
            if (offset < limit) {
                // The last chunk is cut to what is left: 40 000 bytes at 16 384 a time go out as
                // 16 384, 16 384 and 7 232.
                const QByteArray chunk = memory.mid(int(offset), int(std::min<qint64>(trickleBytes, limit - offset)));
                socket->write(chunk);
                offset += chunk.size();
                // With this object as context, a pending shot is dropped when the sender dies with
                // its socket. The shot after the last chunk finds offset at limit and closes.
                QTimer::singleShot(trickleInterval, this, [this] { pump(); });
            } else if (closeAtEnd) {
                closeAtEnd = false;
                socket->disconnectFromHost();
            }
            return;
        }
        while (offset < limit && socket->bytesToWrite() < kMaxPending) {
            const qint64 n = std::min(kChunk, limit - offset);
            QByteArray chunk = file ? file->read(n) : memory.mid(int(offset), int(n));
            // Without this, a read that yields nothing would leave offset unchanged and the loop
            // spinning.
            if (chunk.isEmpty())
                break;
            socket->write(chunk);
            offset += chunk.size();
        }
        if (offset >= limit && closeAtEnd && socket->bytesToWrite() == 0) {
            closeAtEnd = false;
            socket->disconnectFromHost();
        }
    }
};

} // namespace

HttpsServer::HttpsServer(Identity identity, QObject *parent) : QTcpServer(parent), m_identity(identity) {}

QString HttpsServer::certificateDir()
{
    // Shared by the whole process, so the script runs once however many servers start. A failure
    // leaves dir empty and the next call tries again.
    static QString dir;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (!dir.isEmpty())
        return dir;
    const QString given = qEnvironmentVariable("QV_TEST_CERTS");
    if (!given.isEmpty() && QFileInfo::exists(given + "/complete")) {
        dir = given;
        return dir;
    }
    const QString support = qEnvironmentVariable("QV_SUPPORT_DIR", QStringLiteral(QV_HTTPS_SUPPORT_DIR));
    // The process id keeps test programs that run at the same time out of each other's folder.
    const QString made = QDir::tempPath() + QStringLiteral("/qv-test-certs-%1").arg(QCoreApplication::applicationPid());
    if (QProcess::execute(QStringLiteral("sh"), {support + "/make-test-certs.sh", made}) == 0)
        dir = made;
    return dir;
}

bool HttpsServer::trustTestCa()
{
    const QString dir = certificateDir();
    if (dir.isEmpty())
        return false;
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(dir + "/ca.pem");
    if (ca.isEmpty())
        return false;
    // The default configuration reaches only sockets created afterwards, so call this before the
    // client under test opens its connections.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

bool HttpsServer::start()
{
    const QString dir = certificateDir();
    if (dir.isEmpty())
        return false;
    // Indexed by Identity, so the order must match the enum: WrongHost is 2 and picks
    // wronghost.pem. All four are used with the one server.key.
    const char *names[] = {"server.pem", "selfsigned.pem", "wronghost.pem", "expired.pem"};
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(dir + "/" + names[int(m_identity)]);
    QFile keyFile(dir + "/server.key");
    if (certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return false;
    m_certificate = certs.first();
    m_key = QSslKey(&keyFile, QSsl::Rsa);
    // Port 0 lets the system choose a free one; url() reads it back, so it is meaningful only
    // after this succeeds.
    return !m_key.isNull() && listen(QHostAddress::LocalHost, 0);
}

void HttpsServer::setRoute(const QString &path, const HttpsRoute &route)
{
    QMutexLocker lock(&m_mutex);
    m_routes.insert(path, route);
}

QUrl HttpsServer::url(const QString &path) const
{
    // The path follows the port directly and needs its own leading slash.
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

QStringList HttpsServer::requestLog() const
{
    QMutexLocker lock(&m_mutex);
    return m_log;
}

QList<QByteArray> HttpsServer::requestHeads() const
{
    QMutexLocker lock(&m_mutex);
    return m_heads;
}

void HttpsServer::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone); // no client certificates
    struct Request
    {
        QByteArray bytes;
        bool answered = false; // one request per connection
    };
    // Shared with the lambda, because the bytes must outlive this function and last as long as the
    // connection.
    auto request = std::make_shared<Request>();
    connect(socket, &QSslSocket::readyRead, socket, [this, socket, request] {
        // Read even after the answer, so that late input does not pile up in the socket's buffer.
        const QByteArray more = socket->readAll();
        if (request->answered)
            return;
        request->bytes.append(more);
        // A blank line ends the head; past 64 KiB the request is answered without one, which
        // bounds the memory it takes.
        if (request->bytes.contains("\r\n\r\n") || request->bytes.size() > 65536) {
            request->answered = true;
            serve(socket, request->bytes);
        }
    });
    // Deleting the socket also deletes its child BodySender.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void HttpsServer::serve(QSslSocket *socket, const QByteArray &request)
{
    // "GET /a?x=1 HTTP/1.1" gives the path "/a": the query is dropped before the route lookup.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const QString path = words.size() > 1 ? QUrl::fromPercentEncoding(words.at(1).split('?').first()) : QString();
    // Copied under the lock, so the response is built without holding it and setRoute() may
    // replace the route meanwhile.
    HttpsRoute route;
    {
        QMutexLocker lock(&m_mutex);
        m_log.append(socket->peerAddress().toString() + " " + QString::fromLatin1(words.value(0)) + " " + path);
        m_heads.append(request.left(request.indexOf("\r\n\r\n")));
        if (m_routes.contains(path)) {
            route = m_routes.value(path);
        } else {
            route.status = 404;
            route.body = "not found";
        }
    }
    auto *sender = new BodySender(socket);
    if (!route.filePath.isEmpty()) {
        sender->file = std::make_unique<QFile>(route.filePath);
        if (!sender->file->open(QIODevice::ReadOnly))
            route.status = 404;
        sender->limit = sender->file->size();
    } else {
        sender->memory = route.body;
        sender->limit = route.body.size();
    }
    // Taken before limit is halved below: a Truncated body of 1 000 bytes announces 1 000 and
    // sends 500.
    const qint64 size = sender->limit;
    const QByteArray reason = route.reason.isEmpty() ? reasonPhrase(route.status) : route.reason;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " " + reason + "\r\n";
    head += "Connection: close\r\n";
    if (route.mode != HttpsRoute::NoLength)
        head += "Content-Length: " + QByteArray::number(route.announcedLength >= 0 ? route.announcedLength : size) +
                "\r\n";
    for (const auto &h : route.headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (route.mode == HttpsRoute::Stall || route.mode == HttpsRoute::Truncated)
        sender->limit = size / 2;
    sender->closeAtEnd = route.mode != HttpsRoute::Stall;
    // A stall trickles its half over a while first: Qt throttles progress reports,
    // so a client sees at least one before the silence.
    sender->trickle = (route.mode == HttpsRoute::Stall || route.mode == HttpsRoute::Trickle) && !sender->file;
    if (route.mode == HttpsRoute::Trickle) {
        // At least one byte a time, or offset would not advance and the body would not end.
        sender->trickleBytes = std::max(1, route.trickleBytes);
        sender->trickleInterval = route.trickleIntervalMs;
    }
    // A trickled body is paced by its timer alone; the drain signal would call pump() too and
    // speed it up.
    if (!sender->trickle)
        connect(socket, &QSslSocket::encryptedBytesWritten, sender, [sender] { sender->pump(); });
    sender->pump();
}

HttpsServerThread::HttpsServerThread()
{
    m_thread.start();
    m_home.moveToThread(&m_thread);
    // The server is created in the thread so that its sockets belong to that event loop. The
    // blocking call returns after start(), so m_server and m_listening are set when the
    // constructor ends.
    QMetaObject::invokeMethod(
        &m_home,
        [this] {
            m_server = new HttpsServer;
            m_listening = m_server->start();
        },
        Qt::BlockingQueuedConnection);
}

HttpsServerThread::~HttpsServerThread()
{
    // Needs the event loop still running, hence before quit(). The wait() then lets the thread end
    // before the QThread member is destroyed, which must not happen while it runs.
    QMetaObject::invokeMethod(&m_home, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

} // namespace qvtest
