#pragma once

#include <QStringList>

#include <cstdio>

#include <unistd.h>

// What the libraries under this program print, owned here alone, by the code that loads pictures: the window, and in
// the batch tool its module (the tool's own code runs libraries that print nothing). Two halves of one arrangement:
//
// - Collecting. Readers report damage on the thread that decodes: Qt's readers as warnings, libpng and libjpeg by
//   writing their reason to stderr before they give up. While a LibraryMessageCollector lives on a thread, both are
//   kept for that thread's message instead of reaching the terminal. To see the lines written to stderr, the first
//   collector replaces the process's `stderr` stream with one that sorts them by thread.
// - Silencing. Where the program's own messages already say what failed (the batch tool's module), silenceLibraries():
//   from then on, lines that libraries write to stderr outside a collector go nowhere.
//
// Neither touches file descriptor 2. What is written there directly still reaches it: sanitizer reports, glibc's
// messages before it aborts, and, restored to the process's first stderr stream, the C++ runtime's message when an
// exception ends the program. The program's own lines go to programMessages().
class LibraryMessageCollector {
public:
    LibraryMessageCollector();
    ~LibraryMessageCollector();
    LibraryMessageCollector(const LibraryMessageCollector&) = delete;
    LibraryMessageCollector& operator=(const LibraryMessageCollector&) = delete;

    // Qt's warnings and the lines written to stderr on this thread since the collector began, in order.
    const QStringList& messages() const { return m_messages; }

private:
    QStringList m_messages;
};

void silenceLibraries();

// A stream of the program's own on file descriptor 2, for its own lines, whatever libraries' lines do. Inline, so that
// a program that only prints (the batch tool beside its module) links none of the rest.
inline FILE* programMessages()
{
    // With descriptor 2 closed, the lines go nowhere.
    static FILE* const stream = [] {
        FILE* own = fdopen(STDERR_FILENO, "w");
        return own ? own : std::fopen("/dev/null", "w");
    }();
    return stream;
}
