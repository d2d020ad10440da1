// A program silenced as the batch tool is, which then dies as asked: tst_library_messages reads what reached its
// standard error.

#include "core/library_messages.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    silenceLibraries();
    std::fputs("a library's line\n", stderr);
    std::fputs("the program's line\n", programMessages());
    std::fflush(programMessages());
    const char* how = argv[1];
    // On a picture's thread, while its library lines are being collected.
    std::thread([how, argc] {
        const LibraryMessageCollector collector;
        std::fputs("a collected line\n", stderr);
        if (std::strcmp(how, "exception") == 0)
            throw std::runtime_error("the picture's thread gave up");
        if (std::strcmp(how, "overflow") == 0) {
            // Volatile, so that the write past the end is not optimised away.
            volatile char* bytes = new char[4];
            bytes[argc + 2] = 1;
            delete[] bytes;
        }
    }).join();
    return 0;
}
