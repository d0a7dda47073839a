// Work spread over the cores. Tasks are numbered 0..n-1 and handed out in
// rising order, so a task may wait for a lower-numbered one without ever
// blocking the workers for good. Results must not depend on which worker
// runs a task: every task writes only its own part of the tables.
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/converter.h"
#include "core/helper_thread.h"

namespace kolvane {

// The number of workers of a conversion: the KOLVANE_THREADS setting, or
// one per core.
int worker_count(const Converter& c);

template <class Work>
void* run_work(void* work) {
    (*static_cast<Work*>(work))();
    return nullptr;
}

template <class Task>
void run_tasks(int workers, int tasks, Task&& task) {
    if (workers > tasks) workers = tasks;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int n = next.fetch_add(1); n < tasks; n = next.fetch_add(1)) task(n);
    };
    std::vector<pthread_t> helpers;
    for (int w = 1; w < workers; ++w) {
        // A helper that cannot be started (no memory for its stack, too many
        // threads) leaves its share to the others: tasks are handed out one
        // by one, so the calling thread alone would still finish them all.
        pthread_t t;
        if (!start_helper_thread(t, run_work<decltype(work)>, &work)) break;
        helpers.push_back(t);
    }
    work();
    for (pthread_t t : helpers) pthread_join(t, nullptr);
}

// Runs rows(first, end) over bands of picture lines.
template <class Rows>
void run_over_lines(const Converter& c, Rows&& rows) {
    const int workers = worker_count(c);
    const int bands = workers * 4 < picture_height ? workers * 4 : picture_height;
    run_tasks(workers, bands, [&](int band) {
        rows(band * picture_height / bands, (band + 1) * picture_height / bands);
    });
}

}  // namespace kolvane
