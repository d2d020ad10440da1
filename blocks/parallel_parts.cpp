/*
 * Hands rounds of work to threads that sleep on one condition variable between rounds. run()
 * publishes the work and raises the round number under the mutex; serve() wakes on the new number,
 * does its part unlocked and counts itself out. The caller does part 0 and the threadless parts,
 * then waits for the count to reach 0.
 */
#include "blocks/parallel_parts.h"

#include <algorithm>
#include <exception>

namespace blocks {

PartThreads::PartThreads(int count)
    : m_count(std::max(count, 1))
    , m_failures(size_t(m_count))
{
    // Reserved before any thread starts, so that nothing but a thread's start can fail once one runs.
    m_threads.reserve(size_t(m_count));
    m_threaded.reserve(size_t(m_count));
    m_left.reserve(size_t(m_count));
    for (int part = 1; part < m_count; ++part)
        try {
            m_threads.emplace_back(&PartThreads::serve, this, part);
            m_threaded.push_back(part);
        } catch (const std::exception&) {
            m_left.push_back(part);
        }
}

PartThreads::~PartThreads()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void PartThreads::serve(int part)
{
    // A thread that gets here only after run() has raised m_round to 1 still sees a difference, so
    // it misses no round.
    unsigned done = 0;
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ending || m_round != done; });
        if (m_ending)
            return;
        done = m_round;
        const std::function<void(int)>* work = part < m_parts ? m_work : nullptr;
        lock.unlock();
        if (work)
            try {
                (*work)(part);
            } catch (...) {
                // Needs no lock: each part writes its own slot, and run() reads them only after
                // m_busy, counted under the mutex, is 0.
                m_failures[size_t(part)] = std::current_exception();
            }
        lock.lock();
        if (--m_busy == 0)
            m_changed.notify_all();
    }
}

void PartThreads::run(int parts, const std::function<void(int part)>& work)
{
    parts = std::min(parts, m_count);
    if (parts <= 0)
        return;
    std::fill(m_failures.begin(), m_failures.end(), nullptr);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_work = &work;
        m_parts = parts;
        // Idle threads count too: with 4 parts at most and 2 asked for, all 3 threads wake, and
        // two merely count down.
        m_busy = int(m_threads.size());
        ++m_round;
    }
    m_changed.notify_all();
    const auto runHere = [&](int part) {
        try {
            work(part);
        } catch (...) {
            m_failures[size_t(part)] = std::current_exception();
        }
    };
    runHere(0);
    for (const int part : m_left)
        if (part < parts)
            runHere(part);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_busy == 0; });
        m_work = nullptr;
    }
    // Thrown only now, since `work` must outlive its last use by a thread.
    for (const std::exception_ptr& failure : m_failures)
        if (failure)
            std::rethrow_exception(failure);
}

int runInParts(int count, const std::function<void(int part)>& work)
{
    PartThreads threads(count);
    threads.run(count, work);
    return threads.started();
}

}
