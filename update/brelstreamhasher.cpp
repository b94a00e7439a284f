#include "update/brelstreamhasher.h"

#include <QMutexLocker>
#include <QThread>

namespace BRELLIK_NAMESPACE {

BrelStreamHasher::BrelStreamHasher() : m_thread(QThread::create([this] { run(); }))
{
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
    // The worker has stopped: the hash is ours now.
    m_result = m_hash.result();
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
        m_hash.addData(chunk);
        {
            QMutexLocker lock(&m_mutex);
            m_pendingBytes -= chunk.size();
        }
        m_consumed.wakeAll();
    }
}

} // namespace BRELLIK_NAMESPACE
