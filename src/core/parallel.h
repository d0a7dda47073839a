// Work spread over the cores of a conversion: its workers take the tasks
// 0..n-1 of a batch in rising order, so a task may wait for a
// lower-numbered one without ever blocking the workers for good. Results
// must not depend on which worker runs a task: every task writes only its
// own part of the tables.
#pragma once

#include "core/picture.h"
#include "core/worker_pool.h"

namespace kolvane {

// Runs rows(first, end) over bands of picture lines.
template <class Rows>
void run_over_lines(WorkerPool& workers, Rows&& rows) {
    const int count = worker_total(workers);
    const int bands = count * 4 < picture_height ? count * 4 : picture_height;
    run_batch(workers, bands, [&](int band) {
        rows(band * picture_height / bands, (band + 1) * picture_height / bands);
    });
}

}  // namespace kolvane
