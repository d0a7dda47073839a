// The search of the four bug register colours of one line pair and one
// register order, spread over the workers.
#pragma once

#include <cstdint>

#include "core/worker_pool.h"
#include "nufli/nufli.h"

namespace kolvane {

// The progress line shown once per sprite 0 colour: the colour and the
// values at which the loops of registers 1..3 last ended.
struct BugSearchLine {
    int32_t c0;
    int32_t ended[4];
};

struct BugSearch {
    int y;
    int32_t high[4];  // candidate ranges, searched from high down to low
    int32_t low[4];
    int32_t ended[4];  // loop ends before the search (in), after it (out)
    // Results.
    uint64_t error;
    int32_t colour[4];
    BugSearchLine lines[17];
    int line_count;
};

// Tables of the line pair being searched, kept over its register orders.
struct BugSearchArea;

// Starts the tables of line pair y; every search until the next call is on
// line pair y.
BugSearchArea& start_bug_search_pair(const Converter& c, int y);

// Searches c0..c3 (registers 0..3) in nested loops, c0 outermost, each from
// high to low, skipping combinations with colours that no pixel of the area
// needs unless a register is pinned to one value; keeps the smallest error
// (on the bug lines the last combination without 15 among equal errors,
// elsewhere the first) and ends as soon as the error is 0.
void search_bug_registers(const Converter& c, WorkerPool& pool, BugSearchArea& area, BugSearch& s);

}  // namespace kolvane
