// The register search of one line pair splits at the two outer loops: each
// (c0, c1) runs the loops of c2 and c3 on its own, with its own stop at an
// error of 0, and the summaries are folded in loop order. Since the stop
// happens at the first combination of error 0 wherever it lies, the fold
// reads the summaries up to the first one that reached 0, and the parts
// after it were searched in vain. Among equal errors the plain loop keeps
// the first combination that reached the minimum, and on the bug lines
// then every later one without colour 15: so the choice is the last
// combination without 15 of the minimal error if there is one (bug lines
// only), else the first one.
#include "nufli/bug_search.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <span>
#include <utility>

#include "nufli/bug_tables.h"

namespace kolvane {

namespace {

// What the loops of c2 and c3 found for one (c0, c1).
struct Part {
    int best;  // INT_MAX: nothing evaluated
    int32_t first[2];  // c2, c3 of the first combination of error best
    bool has_last;
    int32_t last[2];  // c2, c3 of the last one without 15
    bool zero;
    int32_t ended[2];  // where the loops of c2 and c3 ended
};

// The errors depend on the set of colours c1..c3 only: the key is the set,
// sorted from the highest colour, repeats and "none" as -1 at the end.
int colour_set_key(int32_t a, int32_t b, int32_t c) {
    if (a < b) std::swap(a, b);
    if (b < c) std::swap(b, c);
    if (a < b) std::swap(a, b);
    if (b == a) b = -1;
    if (c == a || c == b) c = -1;
    if (b < c) std::swap(b, c);
    return ((a + 1) * colour_choices + b + 1) * colour_choices + c + 1;
}

int ink_paper_search_error(BugSearchArea& area, int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
    // Parts of one c0 may run side by side; they store equal values. (The
    // builtins are what std::atomic_ref does, and some C++ libraries lack it.)
    int16_t* slot = &area.known[c0 + 1][colour_set_key(c1, c2, c3)];
    int e = __atomic_load_n(slot, __ATOMIC_RELAXED);
    if (e < 0) {
        e = ink_paper_error(area.cells[c0 + 1], c1, c2, c3);
        __atomic_store_n(slot, static_cast<int16_t>(e), __ATOMIC_RELAXED);
    }
    return e;
}

void search_part(BugSearchArea& area, const BugSearch& s, const bool (&present)[4][colour_choices], int32_t c0,
                 int32_t c1, Part& p) {
    p.best = INT_MAX;
    p.has_last = false;
    p.zero = false;
    if (!present[0][c0 + 1] || !present[1][c1 + 1]) {
        p.ended[0] = s.low[2] - 1;
        p.ended[1] = s.low[3] - 1;
        return;
    }
    const BugLineCosts& line = area.line[c0 + 1];
    CostVector m1[3] = {}, m2[3] = {}, m3[3];
    if (area.bug_lines)
        for (int n = 0; n < 3; ++n) m1[n] = vmin(line.fixed[n], line.with[c1 + 1][n]);
    int32_t c2, c3 = s.low[3] - 1;
    for (c2 = s.high[2]; c2 >= s.low[2]; --c2) {
        if (!present[2][c2 + 1]) {
            c3 = s.low[3] - 1;
            continue;
        }
        if (area.bug_lines)
            for (int n = 0; n < 3; ++n) m2[n] = vmin(m1[n], line.with[c2 + 1][n]);
        for (c3 = s.high[3]; c3 >= s.low[3]; --c3) {
            if (!present[3][c3 + 1]) continue;
            int e;
            if (area.bug_lines) {
                for (int n = 0; n < 3; ++n) m3[n] = vmin(m2[n], line.with[c3 + 1][n]);
                e = bug_line_error(m3);
            } else {
                e = ink_paper_search_error(area, c0, c1, c2, c3);
            }
            const bool no_grey = c0 != 15 && c1 != 15 && c2 != 15 && c3 != 15;
            if (e < p.best) {
                p.best = e;
                p.first[0] = c2;
                p.first[1] = c3;
                p.has_last = no_grey;
            } else if (e == p.best && no_grey) {
                p.has_last = true;
            }
            if (no_grey && e == p.best) {
                p.last[0] = c2;
                p.last[1] = c3;
            }
            if (e == 0) {
                p.zero = true;
                break;
            }
        }
        if (p.zero) break;
    }
    p.ended[0] = c2;
    p.ended[1] = c3;
}


void prepare_register0(BugSearchArea& area, int32_t c0) {
    if (area.bug_lines) {
        fill_bug_line_costs(area.pixels, c0, area.line[c0 + 1]);
    } else {
        fill_ink_paper_costs(area.pixels, c0, area.cells[c0 + 1]);
        std::memset(area.known[c0 + 1], 0xff, sizeof area.known[c0 + 1]);
    }
    area.ready[c0 + 1] = true;
}


void search_ranges(const Converter& c, WorkerPool& pool, BugSearchArea& area, BugSearch& s) {
    const int y = s.y;
    bool fixed = false;
    for (int r = 0; r < 4; ++r) fixed = fixed || s.high[r] == s.low[r];
    // Colours that no pixel of the area needs are not worth a register,
    // unless some register is pinned anyway.
    bool present[4][colour_choices] = {};
    for (int r = 0; r < 4; ++r)
        for (int32_t v = s.low[r]; v <= s.high[r]; ++v) present[r][v + 1] = fixed || bug_colour_present(c, y, v);

    const int n0 = s.high[0] - s.low[0] + 1, n1 = s.high[1] - s.low[1] + 1;
    const int part_count = n0 * n1;
    // The work: combinations that pass the presence test.
    long work = area.bug_lines ? 1 : 30;
    for (int r = 0; r < 4; ++r) {
        int values = 0;
        for (int32_t v = s.low[r]; v <= s.high[r]; ++v) values += present[r][v + 1];
        work *= values;
    }
    const int chunks = work < s.parallel_work ? 1 : std::min(part_count, 4 * pool.total());

    // Tables of the sprite 0 colours still to be searched.
    int32_t unready[colour_choices];
    int unready_count = 0;
    for (int32_t c0 = s.high[0]; c0 >= s.low[0]; --c0)
        if (present[0][c0 + 1] && !area.ready[c0 + 1]) unready[unready_count++] = c0;
    auto prepare = [&](int n) { prepare_register0(area, unready[n]); };
    if (chunks > 1) {
        pool.run_batch(unready_count, prepare);
    } else {
        for (int n = 0; n < unready_count; ++n) prepare(n);
    }

    Part parts[colour_choices * colour_choices];
    std::atomic<int> first_zero{INT_MAX};
    auto search = [&](int n) {
        Part& p = parts[n];
        search_part(area, s, present, s.high[0] - n / n1, s.high[1] - n % n1, p);
        if (p.zero)
            for (int seen = first_zero.load(); n < seen && !first_zero.compare_exchange_weak(seen, n);) {
            }
        return p.zero;
    };
    if (chunks == 1) {
        for (int n = 0; n < part_count && !search(n); ++n) {
        }
    } else {
        // Runs of parts in loop order; a run stops after a part that
        // reached 0, and a run after the first such part is not needed.
        auto run = [&](int k) {
            for (int n = k * part_count / chunks; n < (k + 1) * part_count / chunks; ++n)
                if (n > first_zero.load(std::memory_order_relaxed) || search(n)) break;
        };
        pool.run_batch(chunks, run);
    }

    // The fold, in loop order.
    int best = INT_MAX;
    int32_t first[4] = {-1, -1, -1, -1}, last[4] = {-1, -1, -1, -1};
    bool has_last = false;
    int32_t ended[4] = {s.ended[0], s.ended[1], s.ended[2], s.ended[3]};
    s.line_count = 0;
    bool stop = false;
    for (int32_t c0 = s.high[0]; c0 >= s.low[0] && !stop; --c0) {
        BugSearchLine& line = s.lines[s.line_count++];
        line.c0 = c0;
        for (int r = 0; r < 4; ++r) line.ended[r] = ended[r];
        for (int32_t c1 = s.high[1]; c1 >= s.low[1]; --c1) {
            const Part& p = parts[(s.high[0] - c0) * n1 + (s.high[1] - c1)];
            if (p.best < best) {
                best = p.best;
                first[0] = last[0] = c0;
                first[1] = last[1] = c1;
                first[2] = p.first[0];
                first[3] = p.first[1];
                has_last = p.has_last;
                last[2] = p.last[0];
                last[3] = p.last[1];
            } else if (p.best == best && p.has_last) {
                has_last = true;
                last[0] = c0;
                last[1] = c1;
                last[2] = p.last[0];
                last[3] = p.last[1];
            }
            ended[1] = c1;
            ended[2] = p.ended[0];
            ended[3] = p.ended[1];
            if (p.zero) {
                stop = true;
                break;
            }
        }
        if (!stop) ended[1] = s.low[1] - 1;
    }
    for (int r = 0; r < 4; ++r) s.ended[r] = ended[r];
    if (best == INT_MAX) {
        s.error = no_error_yet;
        for (int32_t& v : s.colour) v = -1;
        return;
    }
    s.error = static_cast<uint64_t>(best);
    const int32_t* chosen = area.bug_lines && has_last ? last : first;
    for (int r = 0; r < 4; ++r) s.colour[r] = chosen[r];
}


}  // namespace

void start_bug_search_pair(const Converter& c, BugSearchArea& area, int y) {
    area.y = y;
    area.bug_lines = y % 8 >= 2;
    fill_bug_pixels(c, y, area.pixels);
    for (bool& r : area.ready) r = false;
    area.done_count = 0;
}


uint64_t bug_search_error(BugSearchArea& area, const SourceColours& colours) {
    const int32_t c0 = colours.colour[bug_hires], c1 = colours.colour[bug_multi_01];
    const int32_t c2 = colours.colour[bug_multi_11], c3 = colours.colour[bug_multi_10];
    if (!area.ready[c0 + 1]) prepare_register0(area, c0);
    if (!area.bug_lines) return static_cast<uint64_t>(ink_paper_search_error(area, c0, c1, c2, c3));
    const BugLineCosts& line = area.line[c0 + 1];
    CostVector m[3];
    for (int n = 0; n < 3; ++n)
        m[n] = vmin(vmin(line.fixed[n], line.with[c1 + 1][n]), vmin(line.with[c2 + 1][n], line.with[c3 + 1][n]));
    return static_cast<uint64_t>(bug_line_error(m));
}

uint64_t store_bug_search_cells(Converter& c, BugSearchArea& area, const SourceColours& colours) {
    const int32_t c0 = colours.colour[bug_hires], c1 = colours.colour[bug_multi_01];
    const int32_t c2 = colours.colour[bug_multi_11], c3 = colours.colour[bug_multi_10];
    if (area.bug_lines) {
        // Ink is the grey of the FLI bug, and there is no paper.
        for (int cell = 0; cell < 3; ++cell) store_cell_colours(c, 8 * cell, area.y, 15, -1, c0, c0);
        return bug_search_error(area, colours);
    }
    if (!area.ready[c0 + 1]) prepare_register0(area, c0);
    uint64_t total = 0;
    for (int cell = 0; cell < 3; ++cell) {
        int32_t ink, paper;
        int error;
        ink_paper_choice(area.cells[c0 + 1], cell, c1, c2, c3, ink, paper, error);
        store_cell_colours(c, 8 * cell, area.y, ink, paper, c0, c0);
        total += static_cast<uint64_t>(error);
    }
    return total;
}

void search_bug_registers(const Converter& c, WorkerPool& pool, BugSearchArea& area, BugSearch& s) {
    // The same ranges give the same search; only the first progress line
    // shows where the loops of the previous search ended.
    for (const BugSearch& d : std::span(area.done, area.done_count)) {
        if (!std::equal(d.high, d.high + 4, s.high) || !std::equal(d.low, d.low + 4, s.low)) continue;
        int32_t before[4];
        std::copy(s.ended, s.ended + 4, before);
        s = d;
        std::copy(before, before + 4, s.lines[0].ended);
        return;
    }
    search_ranges(c, pool, area, s);
    if (area.done_count < 24) area.done[area.done_count++] = s;
}

}  // namespace kolvane
