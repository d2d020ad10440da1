#pragma once

#include "core/executor.h"

#include <condition_variable>
#include <functional>
#include <mutex>

// A thread of an object's own, from the process's executor, and what the two wait on: a lock, a condition that
// changes, and the word to stop, given and the thread waited for when the object goes. Declared last in its owner, so
// that it goes before what the thread uses.
class OwnThread {
public:
    OwnThread() = default;
    ~OwnThread() { stop(); }
    OwnThread(const OwnThread&) = delete;
    OwnThread& operator=(const OwnThread&) = delete;

    // Runs `work` on the thread; false where none can start (the system's limit on threads or memory).
    bool start(std::function<void()> work)
    {
        m_thread = Executor::shared().ownThread(std::move(work));
        return m_thread.valid();
    }
    bool started() const { return m_thread.valid(); }

    // Gives the word to stop and waits for the thread's work to end; nothing where it never started.
    void stop()
    {
        if (!m_thread.valid())
            return;
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        m_thread.wait();
        m_thread = {};
    }

    std::mutex mutex;
    std::condition_variable changed;
    // Under `mutex`.
    bool stopping = false;

private:
    Executor::Task m_thread;
};
