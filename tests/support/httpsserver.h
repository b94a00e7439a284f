#pragma once
// A small HTTPS/1.1 server for the update service's tests and benchmark: listens on
// 127.0.0.1 only (port picked by the system), answers GETs from a route table and
// sends bodies in chunks as the socket drains (at most 1 MiB pending). Certificates
// come from make-test-certs.sh; trustTestCa() trusts its CA in this process only.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>
#include <QThread>
#include <QUrl>

class QSslSocket;

namespace qvtest {

struct HttpsRoute
{
    enum Mode {
        Whole,     // Content-Length and the whole body
        NoLength,  // no Content-Length: the body ends when the connection closes
        Stall,     // half the body, trickled, then silence with the connection open
        Truncated, // the full length announced, half sent, connection closed
        Trickle,   // the whole body, trickleBytes every trickleIntervalMs, then closed
    };
    int status = 200;
    QByteArray body;
    QString filePath; // served from disk instead of `body`
    Mode mode = Whole;
    qint64 announcedLength = -1; // Content-Length to claim in place of the real one
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray reason; // reason phrase in place of the usual one
    int trickleBytes = 1;
    int trickleIntervalMs = 50;
};

class HttpsServer : public QTcpServer
{
    Q_OBJECT
public:
    enum class Identity { Good, SelfSigned, WrongHost, Expired };

    explicit HttpsServer(Identity identity = Identity::Good, QObject *parent = nullptr);

    // Listens on 127.0.0.1; false when the certificates or the port are not to be had.
    bool start();
    void setRoute(const QString &path, const HttpsRoute &route);
    QUrl url(const QString &path) const;
    // "<peer address> GET <path>" per request, in arrival order.
    QStringList requestLog() const;
    // The request heads (request line and headers), in arrival order.
    QList<QByteArray> requestHeads() const;

    // Folder of the test certificates: $QV_TEST_CERTS when complete, else made now.
    static QString certificateDir();
    // Trusts the test CA (and nothing else) for this process's TLS connections.
    static bool trustTestCa();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void serve(QSslSocket *socket, const QByteArray &request);

    Identity m_identity;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QMap<QString, HttpsRoute> m_routes;
    mutable QMutex m_mutex;
    QStringList m_log;
    QList<QByteArray> m_heads;
};

// An HttpsServer in a thread of its own, which goes on sending while the thread that
// made it is busy. setRoute, url and requestLog may be called from any thread.
class HttpsServerThread
{
public:
    // Starts the thread, then the server in it.
    HttpsServerThread();
    // Deletes the server in its thread, then ends the thread.
    ~HttpsServerThread();
    HttpsServerThread(const HttpsServerThread &) = delete;
    HttpsServerThread &operator=(const HttpsServerThread &) = delete;

    // Whether the server listens (false without certificates or a port).
    bool listening() const { return m_listening; }
    HttpsServer &server() { return *m_server; }

private:
    QThread m_thread;
    QObject m_home; // lives in m_thread: runs the server's creation and deletion there
    HttpsServer *m_server = nullptr;
    bool m_listening = false;
};

} // namespace qvtest
