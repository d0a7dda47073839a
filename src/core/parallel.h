// Work spread over the cores of a conversion: its workers (the Converter's
// pool) take the tasks 0..n-1 of a batch in rising order, so a task may
// wait for a lower-numbered one without ever blocking the workers for good.
// Results must not depend on which worker runs a task: every task writes
// only its own part of the tables.
#pragma once

#include "core/converter.h"
#include "core/worker_pool.h"

namespace kolvane {

// The number of workers of a conversion: the KOLVANE_THREADS setting, or
// one per core this process may use.
int worker_count(const Converter& c);

// Runs rows(first, end) over bands of picture lines.
template <class Rows>
void run_over_lines(const Converter& c, Rows&& rows) {
    const int workers = worker_total(c.workers);
    const int bands = workers * 4 < picture_height ? workers * 4 : picture_height;
    run_batch(c.workers, bands, [&](int band) {
        rows(band * picture_height / bands, (band + 1) * picture_height / bands);
    });
}

}  // namespace kolvane
