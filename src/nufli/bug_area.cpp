// The FLI-bug area, x 0..23 (columns 0..2). On six of every eight lines the
// FLI technique leaves the bitmap light grey there, so two sprites cover the
// area: sprite 0 (hires, normal width) in front of sprite 7 (multicolour,
// normal width), both behind the bitmap's set bits. Their four colour
// registers keep a colour until a free switch of the display code changes
// it, so every change is bought with a switch found at or before the line
// pair that needs it.
#include <span>
#include <utility>

#include "core/worker_pool.h"
#include "core/worker_pool.h"
#include "core/zeroed_memory.h"
#include "nufli/bug_tables.h"
#include "nufli/bug_search.h"
#include "nufli/nufli.h"

namespace kolvane {

namespace {

// Switch value codes that load each bug register: $D027 (sprite 0),
// $D025 (multicolour 0), $D026 (multicolour 1), $D02E (sprite 7).
constexpr int32_t register_code[4] = {0x70, 0x50, 0x60, 0xe0};

// The order in which the registers claim free switches decides which of
// them may change when switches are scarce; --multipass tries them all.
constexpr int register_orders[24][4] = {
    {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1},
    {1, 2, 3, 0}, {1, 2, 0, 3}, {1, 3, 2, 0}, {1, 3, 0, 2}, {1, 0, 2, 3}, {1, 0, 3, 2},
    {2, 3, 0, 1}, {2, 3, 1, 0}, {2, 0, 3, 1}, {2, 0, 1, 3}, {2, 1, 3, 0}, {2, 1, 0, 3},
    {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0},
};

// Only the error counts here: the cells' final ink and paper are stored
// after the search. The tables of the pair's search serve when they are at
// hand.
uint64_t bug_error(const Converter& c, int y, const SourceColours& colours, BugSearchArea* area) {
    return area ? bug_search_error(*area, colours) : bug_area_error(c, y, colours);
}

// One order's search of the four register colours on line pair y.
struct OrderSearch {
    bool may_change[4];
    int line[4];       // line from which a change would be switched
    int32_t high[4];   // candidate range, searched from high down to low
    int32_t low[4];
    int reserved;      // switches reserved for this order's changes
    int32_t colour[4]; // best colours found
    uint64_t error;
};

// The values at which the loops of registers 1..3 last ended; shown in the
// progress line only.
struct LoopTrace {
    int32_t ended[4];
};

void set_ranges(Converter& c, int y, const int order[4], OrderSearch& s) {
    SwitchTables& t = c.nufli.switches;
    for (int k = 0; k < 100; ++k) t.free_work[k] = t.free_colour_count[k];
    s.reserved = 0;
    const int y7 = y % 8;
    for (int n = 0; n < 4; ++n) {
        const int r = order[n];
        s.may_change[r] = find_switch_line(c, y, r, s.line[r]);
        // Keep enough spare switches in rows 62..82 for the sprite re-arm
        // writes; below that the register still counts as changeable.
        if (s.may_change[r] && t.lower_free - s.reserved > 8) {
            t.free_work[s.line[r] / 2] -= 1;
            s.reserved += 1;
        }
        const int32_t inherited = y == 0 ? -1 : bug_register_colour(c)[r][y];
        if (s.may_change[r]) {
            // On the bug lines a sprite 0 of colour 15 would look like the
            // grey bitmap and make the cell give its ink up; no register
            // takes 15 there.
            s.high[r] = y7 == 0 ? 15 : 14;
            s.low[r] = -1;
        } else {
            const int32_t v = (y7 >= 2 && inherited == 15) ? -1 : inherited;
            s.high[r] = s.low[r] = v;
        }
    }
}

void search_order(Converter& c, WorkerPool& pool, BugSearchArea& area, int y, OrderSearch& s, LoopTrace& trace) {
    BugSearch search;
    search.y = y;
    for (int r = 0; r < 4; ++r) {
        search.high[r] = s.high[r];
        search.low[r] = s.low[r];
        search.ended[r] = trace.ended[r];
    }
    search_bug_registers(c, pool, area, search);
    for (const BugSearchLine& line : std::span(search.lines, search.line_count))
        report(c.settings, "Processing fli bug: Pr0ncessing line #%d   %d %d %d %d    \n\e[A", y, line.c0, line.ended[1],
               line.ended[2], line.ended[3]);
    for (int r = 0; r < 4; ++r) {
        trace.ended[r] = search.ended[r];
        s.colour[r] = search.colour[r];
    }
    s.error = search.error;
}

// Writes a register's new colour into its switch and into every line from
// line l on. The switch sits in row l / 2, whose writes the display code
// makes while line l - 1 is drawn, one before each sprite strip; switches
// 1..5 (the only ones a bug colour may take) land after x 0..23, so the
// bug sprites show the new colour from line l.
void record_changes(Converter& c, int y, const SourceColours& committed, const int line[4], int& budget) {
    SwitchTables& t = c.nufli.switches;
    for (int r = 0; r < 4; ++r) {
        const int32_t colour = committed.colour[bug_hires + r];
        if (colour < 0 || colour == bug_register_colour(c)[r][y] || y == 0) continue;
        if (budget == 0) {
            warn("Not enough switches available for this action, should not happen\n");
            continue;
        }
        const int l = line[r];
        const int k = l / 2;
        if (t.free_colour_count[k] <= 0) {
            warn("Not enough switches available for this action, should not happen2\n");
            continue;
        }
        if (l >= rearm_first_line && l <= rearm_last_line) t.lower_free -= 1;
        // Row 0 is loaded by the displayer before the picture starts: a
        // change there is the register's initial value and needs no switch.
        if (l >= 2) take_free_switch(t, k, register_code[r] + colour);
        budget -= 1;
        for (int m = l; m < picture_height; ++m) bug_register_colour(c)[r][m] = colour;
    }
}

}  // namespace

bool find_switch_line(const Converter& c, int y, int r, int& line) {
    const int32_t(&registers)[4][201] = c.frames.line_tables[0];
    line = y + 2;
    for (int m = y;;) {
        if (c.nufli.switches.free_work[m / 2] > 0) line = m;
        m -= 2;
        // A register that already has a colour above can only change here.
        if (m < 0 || registers[r][m] >= 0) break;
    }
    return line <= y;
}

bool bug_colour_present(const Converter& c, int y, int colour) {
    if (colour < 0) return true;
    for (int line = y; line <= y + 1; ++line)
        for (int column = 0; column < 3; ++column)
            if (c.colours.block_colour_count[line][column][colour] > 0) return true;
    return false;
}

void refine_bug_colours(Converter& c, int y, SourceColours& committed, bool may_change[4], uint64_t best_error,
                        BugSearchArea* area) {
    int32_t inherited[4];
    for (int r = 0; r < 4; ++r) inherited[r] = bug_register_colour(c)[r][y];
    int32_t* colour = committed.colour + bug_hires;

    // A register that can keep its inherited colour at no cost needs no
    // switch.
    auto keep_inherited = [&] {
        for (int r = 0; r < 4; ++r) {
            const int32_t chosen = colour[r];
            colour[r] = -1;
            if (bug_error(c, y, committed, area) <= best_error) may_change[r] = false;
            colour[r] = inherited[r];
            if (bug_error(c, y, committed, area) <= best_error) {
                may_change[r] = false;
            } else {
                colour[r] = chosen;
            }
        }
    };

    keep_inherited();
    // When register a got the colour that register b had, exchanging them
    // lets b keep its colour.
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            if (a == b || colour[a] != inherited[b] || !may_change[a] || !may_change[b]) continue;
            std::swap(colour[a], colour[b]);
            if (bug_error(c, y, committed, area) > best_error) std::swap(colour[a], colour[b]);
        }
    }
    keep_inherited();
}

uint64_t convert_bug_area(Converter& c, WorkerPool& pool) {
    uint64_t total = 0;
    LoopTrace trace{{0, 0, 0, 0}};
    ZeroedTables<BugSearchArea> search_area;  // a failure ends in "out of memory"
    for (int y = 0; y < picture_height; y += 2) {
        BugSearchArea& area = *search_area;
        start_bug_search_pair(c, area, y);
        uint64_t best = no_error_yet;
        int budget = 0;
        SourceColours committed;
        for (int32_t& v : committed.colour) v = -1;
        int committed_line[4] = {y + 2, y + 2, y + 2, y + 2};

        for (int order = 0; order < 24; ++order) {
            OrderSearch s;
            set_ranges(c, y, register_orders[order], s);
            search_order(c, pool, area, y, s, trace);
            if (s.error < best) {
                for (int r = 0; r < 4; ++r) {
                    committed_line[r] = s.line[r];
                    committed.colour[bug_hires + r] = s.colour[r];
                }
                refine_bug_colours(c, y, committed, s.may_change, s.error, &area);
                best = s.error;
                budget = s.reserved;
            }
            // Another order can only help when some but not all of the
            // changes got a switch.
            if (!c.settings.multipass || budget == 0 || budget == 4 || s.error == 0) break;
        }

        // Stores the final ink and paper of columns 0..2.
        total += store_bug_search_cells(c, area, committed);
        record_changes(c, y, committed, committed_line, budget);
    }
    report(c.settings, "\n");
    return total;
}

}  // namespace kolvane
