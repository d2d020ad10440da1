#include "core/library_messages.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <exception>
#include <mutex>

#include <unistd.h>

namespace {

// Taken before anything replaces `stderr`: replaceStandardError() asks first.
FILE* firstStderr()
{
    static FILE* const first = stderr;
    return first;
}

thread_local QStringList* t_messages = nullptr;
thread_local QByteArray t_partLine;
std::atomic<bool> g_silenced { false };
QtMessageHandler g_previousHandler = nullptr;
std::terminate_handler g_previousTerminate = nullptr;

void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_messages && type == QtWarningMsg) {
        t_messages->append(message);
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Writes to stderr: collected line by line on a collecting thread, elsewhere passed on to descriptor 2 unless silenced.
ssize_t writeStandardError(void*, const char* data, size_t size)
{
    if (!t_messages)
        return g_silenced ? ssize_t(size) : ::write(STDERR_FILENO, data, size);
    t_partLine.append(data, qsizetype(size));
    for (qsizetype end; (end = t_partLine.indexOf('\n')) >= 0; t_partLine.remove(0, end + 1))
        t_messages->append(QString::fromLocal8Bit(t_partLine.left(end)));
    return ssize_t(size);
}

// The runtime's last words (the exception that ended the program) are written to `stderr`: the first stream again.
[[noreturn]] void terminateLoudly()
{
    stderr = firstStderr();
    if (g_previousTerminate)
        g_previousTerminate();
    std::abort();
}

void replaceStandardError()
{
    firstStderr();
    cookie_io_functions_t functions {};
    functions.write = writeStandardError;
    if (FILE* stream = fopencookie(nullptr, "w", functions)) {
        // Unbuffered, so that every line is written by the thread that prints it.
        std::setvbuf(stream, nullptr, _IONBF, 0);
        stderr = stream;
        g_previousTerminate = std::set_terminate(terminateLoudly);
    }
}

// Once, by the first collector or silenceLibraries().
void sortStandardErrorByThread()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_previousHandler = qInstallMessageHandler(collectingHandler);
        replaceStandardError();
    });
}

}

LibraryMessageCollector::LibraryMessageCollector()
{
    sortStandardErrorByThread();
    t_messages = &m_messages;
}

LibraryMessageCollector::~LibraryMessageCollector()
{
    t_partLine.clear();
    t_messages = nullptr;
}

void silenceLibraries()
{
    sortStandardErrorByThread();
    g_silenced = true;
}
