#pragma once
// SHA-256 of a stream, computed on a worker thread as the pieces arrive, so a large
// download does not spend its GUI thread on hashing. OpenSSL's digest, not Qt's:
// Qt 5's portable SHA-256 (about 0.2 GB/s) is slower than a local transfer and
// would set the download's pace. Given a file descriptor, the worker also writes
// each piece to it before hashing it: buffered file writes cost the GUI thread as
// much as the transfer itself. The producer copies the data into one of a few
// fixed buffers allocated once, and waits only while all of them are still
// unprocessed: a fresh allocation per piece cost page faults and left the heap
// holding megabytes after it was freed. takeFrom() never waits: it takes what the
// free buffers hold and has the worker call back once one is free again. result()
// waits for the rest. Destruction
// drops what is queued and joins the worker, so the descriptor may be closed after it.
#include "platform/qvglobal.h"

#include <QByteArray>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QThread;
typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace BRELLIK_NAMESPACE {

class BrelStreamHasher
{
public:
    static constexpr qint64 kPieceBytes = 256 * 1024;
    static constexpr int kPieces = 4;
    // Data copied in but not yet written and hashed, at most.
    static constexpr qint64 kMaxPendingBytes = kPieceBytes * kPieces;

    // fd >= 0: every piece is written there, in order, before it is hashed.
    explicit BrelStreamHasher(int fd = -1);
    ~BrelStreamHasher();
    BrelStreamHasher(const BrelStreamHasher &) = delete;
    BrelStreamHasher &operator=(const BrelStreamHasher &) = delete;

    void addData(const QByteArray &chunk);
    // Reads up to `bytes` from `source` straight into the buffers; returns how many
    // it took (fewer only when the source gives fewer).
    qint64 addFrom(QIODevice &source, qint64 bytes);
    // As addFrom, but only into the buffers free now. When it took fewer than
    // `bytes`, the freed callback runs (on the worker thread) once a buffer frees up.
    qint64 takeFrom(QIODevice &source, qint64 bytes);
    // Set before the first piece is added.
    void setFreedCallback(std::function<void()> callback) { m_freed = std::move(callback); }
    // The digest of everything added; nothing may be added afterwards.
    QByteArray result();
    // A write to the descriptor failed (or wrote nothing); later pieces are dropped.
    bool writeFailed() const { return m_writeFailed.load(std::memory_order_acquire); }
    // The errno of the failed write (ENOSPC for a write of nothing); 0 before one.
    int writeError() const { return writeFailed() ? m_writeError.load(std::memory_order_relaxed) : 0; }

private:
    struct Piece
    {
        int index;
        qint64 size;
    };
    // fill(buffer, capacity) copies into a free buffer and returns the bytes it put there.
    template <typename Fill>
    qint64 feed(qint64 bytes, bool wait, Fill fill);
    void run();
    bool writeAll(const char *data, qint64 size);

    QMutex m_mutex;
    QWaitCondition m_queued;   // a piece, the end or a cancel for the worker
    QWaitCondition m_consumed; // a free buffer for the producer
    std::unique_ptr<char[]> m_storage; // kPieces buffers of kPieceBytes
    std::vector<int> m_free;
    std::deque<Piece> m_queue;
    bool m_ending = false;    // no more pieces: process the queue, then stop
    bool m_cancelled = false; // stop at once
    bool m_wakeWanted = false; // takeFrom() stopped for want of a buffer
    std::function<void()> m_freed;
    const int m_fd;
    std::atomic<bool> m_writeFailed{false};
    std::atomic<int> m_writeError{0}; // stored before m_writeFailed
    EVP_MD_CTX *m_hash = nullptr; // owned; the worker's until it has stopped
    std::unique_ptr<QThread> m_thread;
    QByteArray m_result;
};

} // namespace BRELLIK_NAMESPACE
