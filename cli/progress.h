#pragma once

#include "cli/messages.h"
#include "core/library_messages.h"

#include <QMutex>
#include <QString>

#include <cstdio>

// A one-line progress bar on a terminal, written by whichever worker finishes, and the counts of the summary.
class Progress {
public:
    // On a terminal: a bar of the pictures done, or for a single picture the share of its rows written.
    Progress(int total, bool terminal)
        : m_total(total)
        , m_terminal(terminal)
        , m_shown(terminal && total > 1)
    {
    }

    void rows(const QString& name, qint64 written, qint64 rows)
    {
        if (!m_terminal || m_total != 1 || rows <= 0)
            return;
        const int percent = int(written * 100 / rows);
        QMutexLocker lock(&m_mutex);
        if (percent == m_percent)
            return;
        m_percent = percent;
        std::fprintf(programMessages(), "\r\033[Kborder3d-cli: %s: %d%%", qPrintable(shownLine(name)), percent);
        std::fflush(programMessages());
    }

    void fail(const QString& message) { report(m_failed, message); }
    void skip(const QString& message) { report(m_skipped, message); }
    void wrote(const QString& message, bool verbose) { report(m_written, verbose ? message : QString()); }
    // Every picture not yet done, failed together for one reason said once.
    void failAll()
    {
        QMutexLocker lock(&m_mutex);
        m_failed = m_total - m_written - m_skipped;
    }
    // A replacement that was written but could not take its file's place at the end.
    void notPlaced(const QString& message)
    {
        {
            QMutexLocker lock(&m_mutex);
            --m_written;
        }
        report(m_failed, message);
    }

    QString summary() const
    {
        return QStringLiteral("%1 written, %2 failed, %3 skipped").arg(m_written).arg(m_failed).arg(m_skipped);
    }
    int failed() const { return m_failed; }

private:
    void report(int& count, const QString& message)
    {
        QMutexLocker lock(&m_mutex);
        ++count;
        if (m_terminal)
            std::fprintf(programMessages(), "\r\033[K");
        if (!message.isEmpty())
            printMessage(message);
        if (!m_shown)
            return;
        const int done = m_written + m_failed + m_skipped, width = 30, filled = width * done / m_total;
        std::fprintf(programMessages(), "border3d-cli: [%s%s] %d/%d", qPrintable(QString(filled, '#')),
            qPrintable(QString(width - filled, '.')), done, m_total);
        if (done == m_total)
            std::fprintf(programMessages(), "\r\033[K");
        std::fflush(programMessages());
    }

    QMutex m_mutex;
    const int m_total;
    const bool m_terminal, m_shown;
    int m_percent = -1;
    int m_written = 0;
    int m_failed = 0;
    int m_skipped = 0;
};
