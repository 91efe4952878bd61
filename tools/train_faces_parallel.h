#pragma once
// Work spread over threads for train_faces: one thread per processor this
// process may use, each taking the next index until none is left.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace trainParallel {

inline int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Runs job(worker, index) for every index below `count` on `workers` threads
// (worker: 0 to workers - 1). The first failure stops the remaining indices
// and is raised again here.
inline void forEachIndex(int count, int workers, const std::function<void(int, int)>& job) {
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    std::vector<std::thread> threads;
    for (int w = 0; w < std::max(1, workers); ++w) {
        threads.emplace_back([&, w] {
            try {
                for (int i = next++; i < count; i = next++) job(w, i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                failure = std::current_exception();
                next = count;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace trainParallel
