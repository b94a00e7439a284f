/*
 * Hashes a stream with SHA-256 on a worker thread and, when given a descriptor, writes the same
 * bytes to it. The feeding calls share one loop that copies input into fixed pieces of a single
 * buffer; piece indexes travel from the free list to the queue, through the worker and back. One
 * mutex guards both lists and the flags, while the piece contents are touched outside it, by
 * whichever side holds the index. Asking for the result ends the input: later feeds take nothing.
 */
#include "update/brelstreamhasher.h"

#include <QIODevice>
#include <QMutexLocker>
#include <QThread>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace BRELLIK_NAMESPACE {

BrelStreamHasher::BrelStreamHasher(int fd)
    : m_storage(new char[size_t(kMaxPendingBytes)]), m_fd(fd), m_hash(EVP_MD_CTX_new()),
      m_thread(QThread::create([this] { run(); }))
{
    for (int i = 0; i < kPieces; ++i)
        m_free.push_back(i);
    // A failed init drops the context, so a null m_hash is the one sign of no hashing; the worker
    // still writes the data.
    if (m_hash && EVP_DigestInit_ex(m_hash, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(m_hash);
        m_hash = nullptr;
    }
    // Started last, because run() uses the free list and the hash context at once.
    m_thread->start();
}

BrelStreamHasher::~BrelStreamHasher()
{
    {
        QMutexLocker lock(&m_mutex);
        m_cancelled = true;
        // Pieces still queued are dropped, neither written nor hashed; the worker finishes at most
        // the one in hand.
        m_queue.clear();
    }
    m_queued.wakeAll();
    m_thread->wait();
    EVP_MD_CTX_free(m_hash);
}

// Returns the bytes queued, which may be fewer than asked. For two and a half pieces of input the
// loop runs three times, the last with a capacity of half a piece.
template <typename Fill>
qint64 BrelStreamHasher::feed(qint64 bytes, bool wait, Fill fill)
{
    qint64 taken = 0;
    while (bytes > 0) {
        int index = -1;
        {
            QMutexLocker lock(&m_mutex);
            if (m_ending)
                return taken;
            if (!wait && m_free.empty()) {
                // Set under the lock that the worker holds when it frees a piece, so a piece freed
                // right after this check still triggers the callback.
                m_wakeWanted = true;
                return taken;
            }
            while (m_free.empty())
                m_consumed.wait(&m_mutex);
            index = m_free.back();
            m_free.pop_back();
        }
        // Copied outside the lock: the worker goes on with the queued pieces meanwhile.
        const qint64 capacity = std::min(bytes, kPieceBytes);
        const qint64 got = fill(m_storage.get() + index * kPieceBytes, capacity);
        QMutexLocker lock(&m_mutex);
        // A read error looks like the end of data here: the piece goes back and only the count so
        // far is returned.
        if (got <= 0) {
            m_free.push_back(index);
            return taken;
        }
        m_queue.push_back({index, got});
        m_queued.wakeOne();
        taken += got;
        bytes -= got;
        // A short fill means the source has no more for now, so it isn't asked again.
        if (got < capacity)
            return taken;
    }
    return taken;
}

void BrelStreamHasher::addData(const QByteArray &chunk)
{
    const char *from = chunk.constData();
    feed(chunk.size(), true, [&from](char *to, qint64 capacity) {
        std::memcpy(to, from, size_t(capacity));
        from += capacity;
        return capacity;
    });
}

qint64 BrelStreamHasher::addFrom(QIODevice &source, qint64 bytes)
{
    return feed(bytes, true, [&source](char *to, qint64 capacity) { return source.read(to, capacity); });
}

qint64 BrelStreamHasher::takeFrom(QIODevice &source, qint64 bytes)
{
    return feed(bytes, false, [&source](char *to, qint64 capacity) { return source.read(to, capacity); });
}

QByteArray BrelStreamHasher::result()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_ending)
            return m_result;
        // The worker leaves only once the queue is empty, so everything fed before this is in the
        // digest.
        m_ending = true;
    }
    m_queued.wakeAll();
    m_thread->wait();
    // The worker has stopped: the hash is ours now. Without a context (OpenSSL out
    // of memory) the result stays empty, which matches no expected digest.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (m_hash && EVP_DigestFinal_ex(m_hash, digest, &size) == 1)
        m_result = QByteArray(reinterpret_cast<const char *>(digest), int(size));
    return m_result;
}

void BrelStreamHasher::run()
{
    for (;;) {
        Piece piece{};
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.empty() && !m_ending && !m_cancelled)
                m_queued.wait(&m_mutex);
            if (m_cancelled || m_queue.empty())
                return;
            piece = m_queue.front();
            m_queue.pop_front();
        }
        const char *data = m_storage.get() + piece.index * kPieceBytes;
        // After a failed write later pieces are only hashed. writeAll stores the error code first,
        // so the release store publishes it with the flag.
        if (m_fd >= 0 && !m_writeFailed.load(std::memory_order_relaxed) && !writeAll(data, piece.size))
            m_writeFailed.store(true, std::memory_order_release);
        if (m_hash)
            EVP_DigestUpdate(m_hash, data, size_t(piece.size));
        bool wake = false;
        {
            QMutexLocker lock(&m_mutex);
            m_free.push_back(piece.index);
            wake = m_wakeWanted && !m_cancelled;
            m_wakeWanted = false;
        }
        m_consumed.wakeOne();
        // Called on the worker thread with the mutex released, once per refused takeFrom at most.
        if (wake && m_freed)
            m_freed();
    }
}

// A short write is retried with the rest; an error or a write of nothing fails.
bool BrelStreamHasher::writeAll(const char *data, qint64 size)
{
    size_t left = size_t(size);
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing is a full device.
            m_writeError.store(n < 0 ? errno : ENOSPC, std::memory_order_relaxed);
            return false;
        }
        data += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace BRELLIK_NAMESPACE
