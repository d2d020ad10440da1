#include "core/executor.h"
#include "tests/support/without_threads.h"

#include <QImage>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>

class tst_Executor : public QObject {
    Q_OBJECT

private slots:
    void waitersNeverDeadlock_data();
    void waitersNeverDeadlock();
    void failuresReachTheWaiter_data();
    void failuresReachTheWaiter();
    void droppedWorkNeverRuns();
    void droppedRunningWorkIsWaitedFor();
    void ownThreadsRunBesideTheCaller_data();
    void ownThreadsRunBesideTheCaller();
    void withoutThreadsTheCallerDoesAll();
    void coresAreThoseTheProcessMayUse();
    void qtThreadsSizedOnce();
};

void tst_Executor::waitersNeverDeadlock_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("no thread of its own") << 1;
    QTest::newRow("one thread, always busy") << 2;
    QTest::newRow("fewer threads than parts") << 3;
    QTest::newRow("threads to spare") << 40;
}

// Parts within parts and tasks waiting for tasks posted after them, however few threads there are: each waiter does
// what no thread has started, and no more threads run tasks than the executor may.
void tst_Executor::waitersNeverDeadlock()
{
    QFETCH(int, threads);
    Executor executor(threads);
    std::atomic<int> done = 0;
    executor.runParts(4, [&](int) {
        executor.runParts(4, [&](int) {
            Executor::Task inner = executor.post([&] { ++done; });
            std::future<int> outer = executor.later([&] {
                inner.get();
                return 1;
            });
            done += outer.get();
        });
    });
    QCOMPARE(done.load(), 32);
    QVERIFY2(executor.started() <= threads - 1, qPrintable(QString::number(executor.started())));
}

void tst_Executor::failuresReachTheWaiter_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("on the caller") << 1;
    QTest::newRow("on threads") << 4;
}

// A part's, a task's and a later value's failure is thrown to the one who waits, the first part's of several; the
// other parts still run.
void tst_Executor::failuresReachTheWaiter()
{
    QFETCH(int, threads);
    Executor executor(threads);
    std::atomic<int> ran = 0;
    try {
        executor.runParts(6, [&](int part) {
            ++ran;
            if (part == 2 || part == 4)
                throw std::runtime_error("part " + std::to_string(part));
        });
        QFAIL("no failure thrown");
    } catch (const std::runtime_error& failure) {
        QCOMPARE(failure.what(), "part 2");
    }
    QCOMPARE(ran.load(), 6);
    Executor::Task task = executor.post([] { throw std::runtime_error("task"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, task.get());
    std::future<int> later = executor.later([]() -> int { throw std::bad_alloc(); });
    QVERIFY_THROWS_EXCEPTION(std::bad_alloc, later.get());
}

// What no thread started and no one waited for is dropped with its task or future.
void tst_Executor::droppedWorkNeverRuns()
{
    Executor executor(1);
    std::atomic<int> ran = 0;
    {
        const Executor::Task task = executor.post([&] { ++ran; });
        const std::future<int> later = executor.later([&] { return ++ran; });
    }
    QCOMPARE(ran.load(), 0);
}

// Work that runs when its task goes is waited for: what it uses may go after it.
void tst_Executor::droppedRunningWorkIsWaitedFor()
{
    Executor executor(2);
    std::promise<void> running;
    std::atomic<bool> finished = false;
    {
        const Executor::Task task = executor.post([&] {
            running.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        running.get_future().wait();
    }
    QVERIFY(finished);
}

void tst_Executor::ownThreadsRunBesideTheCaller_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("no task threads") << 1;
    QTest::newRow("task threads all busy") << 2;
}

// A producer and its consumer each wait for the other: the thread of its own starts at once, whatever the tasks take.
void tst_Executor::ownThreadsRunBesideTheCaller()
{
    QFETCH(int, threads);
    Executor executor(threads);
    std::promise<void> release;
    const Executor::Task busy = executor.post([done = release.get_future().share()] { done.wait(); });
    for (int round = 0; round < 3; ++round) {
        std::promise<int> asked, answered;
        const Executor::Task own = executor.ownThread([&] { answered.set_value(asked.get_future().get() + 1); });
        QVERIFY(own.valid());
        asked.set_value(round);
        QCOMPARE(answered.get_future().get(), round + 1);
        own.get();
    }
    release.set_value();
    busy.get();
}

// Where no thread can start (the system's limit on threads or memory), every task, part and later value is done on
// the caller's thread, a thread of its own is refused, and Qt's image code is not to run.
void tst_Executor::withoutThreadsTheCallerDoesAll()
{
#ifdef BORDER3D_SANITIZED
    QSKIP("the sanitizers' allocators need more address space than the limit leaves");
#endif
    const Alone ended = runWhereNoThreadStarts([] {
        Executor executor(8);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> elsewhere = 0, done = 0;
        const auto count = [&] {
            ++done;
            if (std::this_thread::get_id() != caller)
                ++elsewhere;
        };
        executor.runParts(8, [&](int) { count(); });
        executor.post(count).get();
        executor.later(count).get();
        return done == 10 && elsewhere == 0 && executor.started() == 0 && !executor.threadsStart()
            && !executor.ownThread(count).valid() && !Executor::shared().qtThreads() && !Executor::shared().qtStuck();
    });
    if (ended == Alone::ThreadsStillStart)
        QSKIP("a thread still starts within the limit here");
    QCOMPARE(ended, Alone::Done);
}

// The CPU affinity (taskset, a container's cpuset) counts, not the machine's cores.
void tst_Executor::coresAreThoseTheProcessMayUse()
{
    cpu_set_t all, one;
    QCOMPARE(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    QCOMPARE(Executor::cores(), CPU_COUNT(&all));
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    const int cores = Executor::cores();
    QCOMPARE(sched_setaffinity(0, sizeof all, &all), 0);
    QCOMPARE(cores, 1);
}

// Qt's pool gets as many threads as the executor, once, and keeps them: its image code finds them waiting.
void tst_Executor::qtThreadsSizedOnce()
{
    Executor executor(3);
    QVERIFY(executor.qtThreads());
    QVERIFY(executor.qtThreads());
    QThreadPool& pool = *QThreadPool::globalInstance();
    QCOMPARE(pool.maxThreadCount(), 3);
    QCOMPARE(pool.expiryTimeout(), -1);
    QVERIFY(!executor.qtStuck());
    QImage picture(1000, 1000, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QCOMPARE(picture.convertToFormat(QImage::Format_RGB888).pixelColor(999, 999), QColor(Qt::red));
}

QTEST_GUILESS_MAIN(tst_Executor)
#include "tst_executor.moc"
