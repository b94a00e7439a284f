#include "update/brelstreamhasher.h"

#include <QMutexLocker>
#include <QThread>

#include <openssl/evp.h>

#include <cerrno>
#include <unistd.h>

namespace BRELLIK_NAMESPACE {

BrelStreamHasher::BrelStreamHasher(int fd)
    : m_fd(fd), m_hash(EVP_MD_CTX_new()), m_thread(QThread::create([this] { run(); }))
{
    if (m_hash && EVP_DigestInit_ex(m_hash, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(m_hash);
        m_hash = nullptr;
    }
    m_thread->start();
}

BrelStreamHasher::~BrelStreamHasher()
{
    {
        QMutexLocker lock(&m_mutex);
        m_cancelled = true;
        m_queue.clear();
    }
    m_queued.wakeAll();
    m_thread->wait();
    EVP_MD_CTX_free(m_hash);
}

void BrelStreamHasher::addData(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    QMutexLocker lock(&m_mutex);
    if (m_ending)
        return;
    // A chunk larger than the bound still goes in once the queue is empty.
    while (m_pendingBytes > 0 && m_pendingBytes + chunk.size() > kMaxPendingBytes)
        m_consumed.wait(&m_mutex);
    m_queue.push_back(chunk);
    m_pendingBytes += chunk.size();
    m_queued.wakeOne();
}

QByteArray BrelStreamHasher::result()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_ending)
            return m_result;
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
        QByteArray chunk;
        {
            QMutexLocker lock(&m_mutex);
            while (m_queue.empty() && !m_ending && !m_cancelled)
                m_queued.wait(&m_mutex);
            if (m_cancelled || m_queue.empty())
                return;
            chunk = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (m_fd >= 0 && !m_writeFailed.load(std::memory_order_relaxed) && !writeAll(chunk))
            m_writeFailed.store(true, std::memory_order_release);
        if (m_hash)
            EVP_DigestUpdate(m_hash, chunk.constData(), size_t(chunk.size()));
        {
            QMutexLocker lock(&m_mutex);
            m_pendingBytes -= chunk.size();
        }
        m_consumed.wakeAll();
    }
}

// A short write is retried with the rest; an error or a write of nothing fails.
bool BrelStreamHasher::writeAll(const QByteArray &chunk)
{
    const char *data = chunk.constData();
    size_t left = size_t(chunk.size());
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= size_t(n);
    }
    return true;
}

} // namespace BRELLIK_NAMESPACE
