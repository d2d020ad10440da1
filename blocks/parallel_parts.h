#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace blocks {

// Threads for parts 1 to `count` - 1 of several rounds of work, started once: starting a thread takes the process's
// lock on its memory map, which threads that fault in fresh memory hold often, so that a round's last thread could
// start milliseconds late. The calling thread does part 0, and each part whose thread could not start (the system's
// limit on threads or memory).
class PartThreads {
public:
    explicit PartThreads(int count);
    ~PartThreads();
    PartThreads(const PartThreads&) = delete;
    PartThreads& operator=(const PartThreads&) = delete;

    int count() const { return m_count; }
    // How many parts have threads of their own.
    int started() const { return int(m_threads.size()); }
    // Runs `work` for parts 0 to `parts` - 1 (at most count()) at once, waits for all, then throws again the first
    // part's failure, if any.
    void run(int parts, const std::function<void(int part)>& work);

private:
    void serve(int part);

    const int m_count;
    std::vector<std::thread> m_threads;
    // The parts that have a thread, and those the calling thread does.
    std::vector<int> m_threaded, m_left;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<void(int)>* m_work = nullptr;
    int m_parts = 0;
    unsigned m_round = 0;
    int m_busy = 0;
    bool m_ending = false;
    std::vector<std::exception_ptr> m_failures;
};

// Runs `work` for parts 0 to `count` - 1 at once, on PartThreads of their own. Returns how many parts ran on threads
// of their own.
int runInParts(int count, const std::function<void(int part)>& work);

}
