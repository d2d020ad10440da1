#include "core/background_sync.h"

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Enough for each sync to find the disk busy with this file's data: a smaller file waits only once, at the end.
constexpr qint64 SyncBytes = 2 * 1024 * 1024;

// A descriptor of its own: a write failure that a sync here reports is then reported again to the writer's own sync,
// which Linux would not do for a second sync on the same descriptor.
int reopened(int handle)
{
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(handle);
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
}

}

BackgroundSync::BackgroundSync(int handle)
    : m_handle(handle)
{
}

BackgroundSync::~BackgroundSync()
{
    if (!m_thread.started())
        return;
    m_thread.stop();
    ::close(m_syncHandle);
}

void BackgroundSync::written(qint64 bytes)
{
    qint64 total = 0;
    {
        const std::lock_guard lock(m_thread.mutex);
        total = m_written += bytes;
    }
    if (m_thread.started()) {
        m_thread.changed.notify_all();
        return;
    }
    if (m_started || total < SyncBytes)
        return;
    m_started = true;
    m_syncHandle = reopened(m_handle);
    if (m_syncHandle < 0)
        return;
    // Without a thread to spare, the caller's sync waits for all of it.
    if (!m_thread.start([this] { run(); })) {
        ::close(m_syncHandle);
        m_syncHandle = -1;
    }
}

void BackgroundSync::run()
{
    qint64 synced = 0;
    std::unique_lock lock(m_thread.mutex);
    for (;;) {
        m_thread.changed.wait(lock, [&] { return m_thread.stopping || m_written - synced >= SyncBytes; });
        if (m_thread.stopping)
            return;
        const qint64 written = m_written;
        lock.unlock();
        ::fdatasync(m_syncHandle);
        synced = written;
        lock.lock();
    }
}
