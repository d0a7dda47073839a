// Work spread over the cores. Tasks are numbered 0..n-1 and handed out in
// rising order, so a task may wait for a lower-numbered one without ever
// blocking the workers for good. Results must not depend on which worker
// runs a task: every task writes only its own part of the tables.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "core/converter.h"

namespace kolvane {

// The number of workers of a conversion: the KOLVANE_THREADS setting, or
// one per core.
int worker_count(const Converter& c);

template <class Task>
void run_tasks(int workers, int tasks, Task&& task) {
    if (workers > tasks) workers = tasks;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int n = next.fetch_add(1); n < tasks; n = next.fetch_add(1)) task(n);
    };
    std::vector<std::thread> helpers;
    for (int w = 1; w < workers; ++w) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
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
