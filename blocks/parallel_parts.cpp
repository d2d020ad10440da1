#include "blocks/parallel_parts.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace blocks {

int runInParts(int count, const std::function<void(int part)>& work)
{
    std::vector<std::exception_ptr> failures(size_t(std::max(count, 0)));
    const auto run = [&](int part) {
        try {
            work(part);
        } catch (...) {
            failures[size_t(part)] = std::current_exception();
        }
    };
    // Reserved before any part starts, so that nothing but a thread's start can fail once one runs.
    std::vector<std::thread> threads;
    std::vector<int> left;
    threads.reserve(failures.size());
    left.reserve(failures.size());
    for (int part = 1; part < count; ++part)
        try {
            threads.emplace_back(run, part);
        } catch (const std::exception&) {
            left.push_back(part);
        }
    if (count > 0)
        run(0);
    for (int part : left)
        run(part);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return int(threads.size());
}

}
