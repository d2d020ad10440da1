#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

// A thread of an object's own and what the two wait on: a lock, a condition that changes, and the word to stop,
// given and the thread joined when the object goes. Declared last in its owner, so that it goes before what the
// thread uses.
class OwnThread {
public:
    OwnThread() = default;
    ~OwnThread() { stop(); }
    OwnThread(const OwnThread&) = delete;
    OwnThread& operator=(const OwnThread&) = delete;

    // Runs `work` on the thread; false where none can start (the system's limit on threads or memory).
    bool start(std::function<void()> work)
    {
        try {
            m_thread = std::thread(std::move(work));
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    bool started() const { return m_thread.joinable(); }

    // Gives the word to stop and waits for the thread to end; nothing where it never started.
    void stop()
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        m_thread.join();
    }

    std::mutex mutex;
    std::condition_variable changed;
    // Under `mutex`.
    bool stopping = false;

private:
    std::thread m_thread;
};
