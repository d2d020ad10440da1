#pragma once

#include <cstdio>
#include <functional>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// How work run where no thread can start ended.
enum class Alone { Done, Failed, ThreadsStillStart, Signalled };

// Runs `work` (true: done) in a child process whose address space is limited to what it already takes and a little,
// enough for a picture's strips or blocks and not for a thread's stack, once waiting threads have taken every stack
// the process keeps for reuse: no thread of the work can start.
inline Alone runWhereNoThreadStarts(const std::function<bool()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (4 << 20);
        const rlimit space { limit, limit };
        if (pages == 0 || setrlimit(RLIMIT_AS, &space) != 0)
            _exit(int(Alone::ThreadsStillStart));
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::vector<std::thread> waiting;
        try {
            while (waiting.size() < 1000)
                waiting.emplace_back([released] { released.wait(); });
            _exit(int(Alone::ThreadsStillStart));
        } catch (const std::system_error&) {
        }
        bool done = false;
        try {
            done = work();
        } catch (...) {
        }
        release.set_value();
        for (std::thread& thread : waiting)
            thread.join();
        _exit(int(done ? Alone::Done : Alone::Failed));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return Alone::Signalled;
    return Alone(WEXITSTATUS(status));
}
