#include "core/executor.h"

#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <system_error>

#include <pthread.h>
#include <sched.h>

struct Executor::State {
    enum Phase { Queued, Running, Dropped };

    explicit State(std::function<void()> work, Phase phase = Queued)
        : work(std::move(work))
        , phase(phase)
    {
    }

    // Whether the caller takes the work from the queue, to run it: a thread of the executor's or its waiter.
    bool claim()
    {
        int queued = Queued;
        return phase.compare_exchange_strong(queued, Running);
    }

    void run() noexcept
    {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        work = nullptr;
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
    }

    void waitUntilDone()
    {
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return done; });
    }

    std::function<void()> work;
    std::atomic<int> phase;
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable ended;
    // Under `mutex`.
    bool done = false;
};

Executor::Task& Executor::Task::operator=(Task&& other) noexcept
{
    drop();
    m_state = std::move(other.m_state);
    return *this;
}

void Executor::Task::wait() const
{
    if (!m_state)
        return;
    if (m_state->claim())
        m_state->run();
    else
        m_state->waitUntilDone();
}

void Executor::Task::get() const
{
    wait();
    if (m_state && m_state->failure)
        std::rethrow_exception(m_state->failure);
}

void Executor::Task::drop() noexcept
{
    if (!m_state)
        return;
    int queued = State::Queued;
    if (m_state->phase.compare_exchange_strong(queued, State::Dropped))
        m_state->work = nullptr;
    else
        m_state->waitUntilDone();
    m_state.reset();
}

Executor::Executor(int threads)
    : m_taskThreads(std::max(threads, 1) - 1)
{
}

Executor::~Executor()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_own)
        thread.join();
}

int Executor::cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    // More CPUs than the set holds.
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

namespace {

std::atomic<Executor*> s_program { nullptr }, s_own { nullptr };
std::atomic<int> s_threads { 0 };

// A child forked from a process with threads has none of them: its executor is a new one, the old one left alone.
void forgetThreads() { s_own.store(nullptr); }

}

Executor& Executor::shared()
{
    if (Executor* program = s_program.load())
        return *program;
    if (Executor* own = s_own.load())
        return *own;
    [[maybe_unused]] static const bool forks = (pthread_atfork(nullptr, nullptr, forgetThreads), true);
    // Never destroyed: a thread still waiting for work when the process ends is ended with it.
    auto* made = new Executor(s_threads.load() > 0 ? s_threads.load() : cores());
    Executor* none = nullptr;
    if (!s_own.compare_exchange_strong(none, made)) {
        delete made;
        return *none;
    }
    return *made;
}

void Executor::configure(int threads)
{
    s_threads.store(std::max(threads, 1));
    Executor& executor = shared();
    const std::lock_guard lock(executor.m_mutex);
    executor.m_taskThreads = std::max(threads, 1) - 1;
}

void Executor::share(Executor& program) { s_program.store(&program); }

int Executor::threads() const
{
    const std::lock_guard lock(m_mutex);
    return m_taskThreads + 1;
}

int Executor::started() const
{
    const std::lock_guard lock(m_mutex);
    return int(m_own.size());
}

// Under m_mutex. A thread with a `job` of its own starts with it, else with the queue.
bool Executor::spawn(const std::shared_ptr<State>& job)
{
    try {
        m_own.reserve(m_own.size() + 1);
        m_own.emplace_back([this, job] { serve(job); });
    } catch (const std::exception&) {
        return false;
    }
    if (!job)
        ++m_coming;
    return true;
}

// Each thread's: its job, then jobs handed to it and tasks from the queue, as long as the executor lives.
void Executor::serve(std::shared_ptr<State> job)
{
    std::unique_lock lock(m_mutex);
    if (!job)
        --m_coming;
    for (;;) {
        if (job) {
            lock.unlock();
            job->run();
            job.reset();
            lock.lock();
        } else if (!m_handed.empty()) {
            job = std::move(m_handed.front());
            m_handed.pop_front();
        } else if (m_running < m_taskThreads && !m_queue.empty()) {
            const std::shared_ptr<State> task = std::move(m_queue.front());
            m_queue.pop_front();
            if (!task->claim())
                continue;
            ++m_running;
            lock.unlock();
            task->run();
            lock.lock();
            --m_running;
        } else if (m_stopping) {
            return;
        } else {
            ++m_idle;
            m_changed.wait(lock);
            --m_idle;
            m_woken = std::max(m_woken - 1, 0);
        }
    }
}

bool Executor::threadsStart()
{
    const std::lock_guard lock(m_mutex);
    return m_taskThreads > 0 && (!m_own.empty() || spawn(nullptr));
}

Executor::Task Executor::post(std::function<void()> work)
{
    auto state = std::make_shared<State>(std::move(work));
    const std::lock_guard lock(m_mutex);
    m_queue.push_back(state);
    // Where no thread is free and none can start, the task waits for a thread to finish its own, or for its waiter.
    if (m_running + m_woken + m_coming >= m_taskThreads)
        return Task(std::move(state));
    if (m_idle > m_woken) {
        ++m_woken;
        m_changed.notify_one();
    } else {
        spawn(nullptr);
    }
    return Task(std::move(state));
}

void Executor::runParts(int parts, const std::function<void(int part)>& work)
{
    std::vector<Task> tasks;
    std::vector<std::exception_ptr> failures(size_t(std::max(parts, 0)));
    const auto runHere = [&](int part) {
        try {
            work(part);
        } catch (...) {
            failures[size_t(part)] = std::current_exception();
        }
    };
    int posted = 1;
    try {
        tasks.reserve(size_t(std::max(parts - 1, 0)));
        for (; posted < parts; ++posted)
            tasks.push_back(post([&work, posted] { work(posted); }));
    } catch (const std::bad_alloc&) {
        // The parts that could not be posted are done here.
    }
    if (parts > 0)
        runHere(0);
    for (int part = posted; part < parts; ++part)
        runHere(part);
    for (size_t t = 0; t < tasks.size(); ++t)
        try {
            tasks[t].get();
        } catch (...) {
            failures[t + 1] = std::current_exception();
        }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

Executor::Task Executor::ownThread(std::function<void()> work)
{
    try {
        auto state = std::make_shared<State>(std::move(work), State::Running);
        const std::lock_guard lock(m_mutex);
        if (m_idle > m_woken) {
            m_handed.push_back(state);
            ++m_woken;
            m_changed.notify_one();
        } else if (!spawn(state)) {
            return {};
        }
        return Task(std::move(state));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

namespace {

// Qt says on the thread that starts one when a thread of its pool cannot start, and keeps the work it was given
// for it, for ever.
thread_local bool t_startingQtThread = false, t_qtThreadFailed = false;
QtMessageHandler s_messagesBefore = nullptr;

void spotFailedStart(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_startingQtThread && message.startsWith(QLatin1String("QThread::start: "))) {
        t_qtThreadFailed = true;
        return;
    }
    s_messagesBefore(type, context, message);
}

// Qt's threads only cut its own loops into pieces.
constexpr uint QtStackBytes = 1 << 20;

}

bool Executor::qtThreads()
{
    std::call_once(m_qtStarted, [this] {
        // Not even tried where a thread of the executor's kind cannot start: Qt's application waits for Qt's threads as
        // it goes, and for one that did not start for ever.
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            return;
        }
        QThreadPool& pool = *QThreadPool::globalInstance();
        pool.setExpiryTimeout(-1);
        pool.setStackSize(QtStackBytes);
        const int wanted = std::min(threads(), cores());
        pool.setMaxThreadCount(wanted);
        // Each thread waits until all have started, so that each start makes one.
        struct Gate {
            std::mutex mutex;
            std::condition_variable changed;
            int arrived = 0;
            bool open = false;
        };
        const auto gate = std::make_shared<Gate>();
        s_messagesBefore = qInstallMessageHandler(spotFailedStart);
        t_startingQtThread = true;
        int started = 0;
        for (t_qtThreadFailed = false; started < wanted; ++started) {
            pool.start([gate] {
                std::unique_lock lock(gate->mutex);
                ++gate->arrived;
                gate->changed.notify_all();
                gate->changed.wait(lock, [&] { return gate->open; });
            });
            if (t_qtThreadFailed)
                break;
        }
        t_startingQtThread = false;
        qInstallMessageHandler(s_messagesBefore);
        {
            std::unique_lock lock(gate->mutex);
            gate->changed.wait(lock, [&] { return gate->arrived == started; });
            gate->open = true;
        }
        gate->changed.notify_all();
        // The thread that did not start counts as busy for ever: with it the limit, Qt's work finds a thread waiting
        // or waits for one to be free, and never starts another.
        pool.setMaxThreadCount(started + (t_qtThreadFailed ? 1 : 0));
        m_qtThreads = started > 0;
        m_qtStuck = t_qtThreadFailed;
    });
    return m_qtThreads;
}
