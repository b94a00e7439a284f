#pragma once
// SHA-256 of a stream, computed on a worker thread as the chunks arrive, so a large
// download does not spend its GUI thread on hashing. OpenSSL's digest, not Qt's:
// Qt 5's portable SHA-256 (about 0.2 GB/s) is slower than a local transfer and
// would set the download's pace. Given a file descriptor, the worker also writes
// each chunk to it before hashing it: buffered file writes cost the GUI thread as
// much as the transfer itself. The producer hands chunks in (shared, not copied)
// and waits only when more than kMaxPendingBytes are still unprocessed; result()
// waits for the rest. Destruction drops what is queued and joins the worker, so
// the descriptor may be closed after it.
#include "platform/qvglobal.h"

#include <QByteArray>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>

class QThread;
typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace BRELLIK_NAMESPACE {

class BrelStreamHasher
{
public:
    static constexpr qint64 kMaxPendingBytes = 1024 * 1024;

    // fd >= 0: every chunk is written there, in order, before it is hashed.
    explicit BrelStreamHasher(int fd = -1);
    ~BrelStreamHasher();
    BrelStreamHasher(const BrelStreamHasher &) = delete;
    BrelStreamHasher &operator=(const BrelStreamHasher &) = delete;

    void addData(const QByteArray &chunk);
    // The digest of every chunk added; nothing may be added afterwards.
    QByteArray result();
    // A write to the descriptor failed (or wrote nothing); later chunks are dropped.
    bool writeFailed() const { return m_writeFailed.load(std::memory_order_acquire); }

private:
    void run();
    bool writeAll(const QByteArray &chunk);

    QMutex m_mutex;
    QWaitCondition m_queued;   // a chunk, the end or a cancel for the worker
    QWaitCondition m_consumed; // room in the queue for the producer
    std::deque<QByteArray> m_queue;
    qint64 m_pendingBytes = 0; // queued plus the chunk being hashed
    bool m_ending = false;     // no more chunks: hash the queue, then stop
    bool m_cancelled = false;  // stop at once
    const int m_fd;
    std::atomic<bool> m_writeFailed{false};
    EVP_MD_CTX *m_hash = nullptr; // owned; the worker's until it has stopped
    std::unique_ptr<QThread> m_thread;
    QByteArray m_result;
};

} // namespace BRELLIK_NAMESPACE
