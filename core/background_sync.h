#pragma once

#include "core/own_thread.h"

#include <QtGlobal>

// Waits for the disk on a file while it is still being written: once the file passes a few megabytes, a thread of
// its own syncs what has been written so far, again and again, so that the wait once the file is complete is only
// for its last part. The writer itself never waits for the disk.
class BackgroundSync {
public:
    // `handle`: a file open for writing, by one writer; it must stay open for as long as this lives.
    explicit BackgroundSync(int handle);
    // Stops once a sync under way is done; what was written since is left to the caller's own sync.
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // Tells it that `bytes` more were written.
    void written(qint64 bytes);

private:
    void run();

    const int m_handle;
    // Whether the file has passed the size where syncs start, and it opened a second time for them (-1 if it could
    // not be: the caller's sync then waits for all of it).
    bool m_started = false;
    int m_syncHandle = -1;
    qint64 m_written = 0;
    OwnThread m_thread;
};
