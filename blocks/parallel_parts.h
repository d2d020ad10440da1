#pragma once

#include <functional>

namespace blocks {

// Runs `work` for parts 0 to `count` - 1 at once, the first on the calling thread and each other on a thread of its
// own; a part whose thread cannot start (the system's limit on threads or memory) runs on the calling thread. Waits
// for all, then throws again the first part's failure, if any. Returns how many parts ran on threads of their own.
int runInParts(int count, const std::function<void(int part)>& work);

}
