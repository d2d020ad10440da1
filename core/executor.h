#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// The threads of a run: one executor a process, sized once from the pictures at once (-j) and the cores the process
// may run on, from which every piece of work that runs beside its caller takes its thread. It alone decides what
// happens where no thread can start (the system's limit on threads or memory): the caller does the work.
//
// Two kinds of work. A task (post(), runParts(), later()) is waited for: it runs on one of the executor's threads
// when one is free, and one not yet started when its waiter comes is run by the waiter, so that waiting never
// deadlocks however busy the threads are. A thread of its own (ownThread()) is for work that waits for others while
// others wait for it, a producer or a consumer: it starts at once or not at all, and its user then goes without it.
// Threads are kept once started, and serve either kind.
class Executor {
    struct State;

public:
    // What a task or a thread of its own gives its waiter.
    class Task {
    public:
        Task() = default;
        Task(Task&&) noexcept = default;
        Task& operator=(Task&& other) noexcept;
        // A task not started never runs; one running is waited for.
        ~Task() { drop(); }

        // False for a thread of its own that could not start.
        bool valid() const { return bool(m_state); }
        // Waits for the work to end, doing it here if no thread has started it.
        void wait() const;
        // The same, then throws what the work threw.
        void get() const;

    private:
        friend class Executor;
        explicit Task(std::shared_ptr<State> state)
            : m_state(std::move(state))
        {
        }
        void drop() noexcept;

        std::shared_ptr<State> m_state;
    };

    // At most `threads` tasks at once, its callers' included: `threads` - 1 on threads of its own.
    explicit Executor(int threads);
    // Drops the tasks not started, and waits for the rest and for its threads.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // The cores the process may run on, as its CPU affinity says (taskset, a container's cpuset), at least 1.
    static int cores();
    // The process's executor: for cores() tasks at once until configure().
    static Executor& shared();
    // Sizes the process's executor for `threads` tasks at once; once, before any work.
    static void configure(int threads);
    // For a module that links a copy of this library: the program's executor in place of its own, before any work.
    static void share(Executor& program);

    int threads() const;
    // How many threads it started.
    int started() const;
    // Whether a task may run beside its caller: a thread of the executor's is there, or one starts now.
    bool threadsStart();
    // Whether Qt may run its image and text code: Qt's own pool of threads, which that code cuts large work across
    // and waits for, waits for ever for a thread that could not start. Its threads are started the first time, one a
    // core (at most one a thread of this executor's), and kept; false where none could start, and nothing may call
    // that code.
    bool qtThreads();
    // Whether a thread of Qt's pool did not start: Qt's application, which waits for them as it goes, must not go.
    bool qtStuck() const { return m_qtStuck; }

    // `work` on a thread of the executor's, or done by its waiter.
    Task post(std::function<void()> work);
    // work(0) to work(parts - 1) at once, part 0 on the caller's thread; waits for all, then throws the first part's
    // failure, if any.
    void runParts(int parts, const std::function<void(int part)>& work);
    // What `work` gives, made as post() makes it, once it is asked for: whoever gets it first does the work where no
    // thread has started it. A future dropped unasked drops its work, or waits for it where it runs.
    template <typename Work> std::future<std::invoke_result_t<Work&>> later(Work work);
    // `work` on a thread of its own, at once; an invalid task where none can start.
    Task ownThread(std::function<void()> work);

private:
    void serve(std::shared_ptr<State> job);
    bool spawn(const std::shared_ptr<State>& job);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<State>> m_queue, m_handed;
    std::vector<std::thread> m_own;
    // Under m_mutex: how many tasks may run on its threads at once, and run; threads waiting, of those told to wake,
    // and threads started for the queue that have not yet come to it.
    int m_taskThreads;
    int m_running = 0, m_idle = 0, m_woken = 0, m_coming = 0;
    bool m_stopping = false;
    std::once_flag m_qtStarted;
    bool m_qtThreads = false, m_qtStuck = false;
};

template <typename Work> std::future<std::invoke_result_t<Work&>> Executor::later(Work work)
{
    using Result = std::invoke_result_t<Work&>;
    auto made = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    auto task = std::make_shared<Task>(post([made] { (*made)(); }));
    return std::async(std::launch::deferred, [task, result = made->get_future()]() mutable {
        task->wait();
        return result.get();
    });
}
