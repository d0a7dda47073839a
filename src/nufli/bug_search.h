// The search of the four bug register colours of one line pair and one
// register order, spread over the workers.
#pragma once

#include <cstdint>

#include "core/worker_pool.h"
#include "nufli/bug_tables.h"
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
    // Searches of fewer combinations (bug lines; those with free ink and
    // paper count 30 each) are not worth handing out to the workers.
    long parallel_work = 100000;
    // Results.
    uint64_t error;
    int32_t colour[4];
    BugSearchLine lines[17];
    int line_count;
};

// Tables of the line pair being searched, kept over its register orders;
// about 600 KB, so taken from fresh pages while the FLI-bug step runs.
struct BugSearchArea {
    int y;
    bool bug_lines;  // y mod 8 >= 2: ink is the FLI bug's grey, no paper
    BugPixels pixels;
    bool ready[colour_choices];  // tables of the sprite 0 colour filled
    BugLineCosts line[colour_choices];
    InkPaperCosts cells[colour_choices];
    // Errors found, per sprite 0 colour and per set of multicolour colours
    // (which register has which colour does not matter); -1 = not yet.
    int16_t known[colour_choices][colour_choices * colour_choices * colour_choices];
    // Searches done on this pair: register orders often give the same
    // ranges, and then the same search.
    BugSearch done[24];
    int done_count;
};

// Starts the tables of line pair y; every search until the next call is on
// line pair y.
void start_bug_search_pair(const Converter& c, BugSearchArea& area, int y);

// Searches c0..c3 (registers 0..3) in nested loops, c0 outermost, each from
// high to low, skipping combinations with colours that no pixel of the area
// needs unless a register is pinned to one value; keeps the smallest error
// (on the bug lines the last combination without 15 among equal errors,
// elsewhere the first) and ends as soon as the error is 0.
void search_bug_registers(const Converter& c, WorkerPool& pool, BugSearchArea& area, BugSearch& s);

// evaluate_cells(0, y, 24, colours, colours) of the pair's area, without
// storing anything.
uint64_t bug_search_error(BugSearchArea& area, const SourceColours& colours);

// evaluate_cells(0, y, 24, colours, colours) of the pair's area: stores the
// same ink and paper of columns 0..2 and returns the same error.
uint64_t store_bug_search_cells(Converter& c, BugSearchArea& area, const SourceColours& colours);

}  // namespace kolvane
