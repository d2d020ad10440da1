#pragma once

#include "core/errors.h"

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <unistd.h>

// The memory the pictures being processed may take together. A job takes its share before it decodes and gives it
// back when its output is written, so a folder of pictures that each claim a huge size never takes more than the
// budget, however many jobs run.
class MemoryBudget {
public:
    explicit MemoryBudget(qint64 bytes)
        : m_total(bytes)
        , m_free(bytes)
    {
    }

    qint64 total() const { return m_total; }

    // Waits until `bytes` fit; a share larger than the whole budget is never asked for.
    void take(qint64 bytes)
    {
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [&] { return bytes <= m_free; });
        m_free -= bytes;
    }

    void giveBack(qint64 bytes)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_free += bytes;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    const qint64 m_total;
    qint64 m_free;
};

inline qint64 halfTheMachine() { return qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 2; }

// Holds a job's share of the budget for as long as it lives.
class BudgetShare {
public:
    BudgetShare(MemoryBudget& budget, qint64 bytes, const QString& name)
        : m_budget(budget)
        , m_bytes(bytes)
    {
        if (bytes > budget.total())
            throw CommandError(QStringLiteral("Cannot load %1: the picture needs %2 MB, more than the %3 MB the batch "
                                              "may take (--memory).")
                                   .arg(name)
                                   .arg((bytes + (1 << 20) - 1) >> 20)
                                   .arg(budget.total() >> 20));
        budget.take(bytes);
    }
    ~BudgetShare() { m_budget.giveBack(m_bytes); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    MemoryBudget& m_budget;
    const qint64 m_bytes;
};
