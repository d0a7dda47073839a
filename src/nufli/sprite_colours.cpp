// The colours of the six main sprites, strip by strip and line pair by line
// pair, with ink and paper of the sprite area; then ink and paper of column
// 39, where no sprite reaches.
//
// The strips depend on each other only through the free switches of rows
// 62..82, and only for the line pairs 124..165, where fewer than nine free
// switches left there freeze the colours. A strip sees the final switches
// of the strips before it, its own so far, and the strips after it not yet
// searched, all free: for strips 0..4 that is at least the 21 rows of strip
// 5, so they never freeze and depend on no other strip. Only strip 5 needs
// the others: it waits at pair 124 until strips 0..4 have settled rows
// 62..82 (after their pair 164). The strips are searched side by side; the
// result is the same as searching them one after the other.
#include <atomic>

#include "colour/dither_pass.h"
#include "core/worker_pool.h"
#include "core/zeroed_memory.h"
#include "nufli/nufli.h"
#include "nufli/strip_costs.h"

namespace kolvane {

namespace {

// The first line pair whose choices a switch shortage freezes, and the
// last one, whose choices settle the re-arm rows.
constexpr int rearm_first_pair_line = rearm_first_line;
constexpr int rearm_last_pair_line = rearm_last_line - 1;

SourceColours no_colours() {
    SourceColours colours;
    for (int32_t& v : colours.colour) v = -1;
    return colours;
}

// Searches the sprite colours (a for line y, b for line y + 1) of strip s on
// line pair y and stores them; returns the error of the chosen pair.
uint64_t choose_strip_pair(Converter& c, StripCosts& costs, int s, int y, int lower_free) {
    int32_t* sprite = sprite_colour(c);
    const int32_t t = sprite[y * 6 + s];
    int32_t a_high, a_low, b_high, b_low;
    if (y >= rearm_first_line && y <= rearm_last_line && lower_free <= rearm_writes) {
        // The re-arm writes of rows 62..82 need every free switch left:
        // the sprite keeps its colour.
        a_high = a_low = b_high = b_low = t;
    } else if (y == 0 || t < 0) {
        a_high = b_high = 15;
        a_low = b_low = -1;
    } else {
        // Line y already shows colour t (set by the pair above); only the
        // switch at line y + 1 is free to change it.
        a_high = a_low = t;
        b_high = 15;
        b_low = -1;
    }

    start_strip_costs(c, costs, s, y);
    const int32_t blocked = c.settings.blocked_sprite_colour;
    uint64_t best = no_error_yet;
    int32_t chosen_a = -1, chosen_b = -1;
    for (int32_t a = a_high; a >= a_low; --a) {
        for (int32_t b = b_high; b >= b_low; --b) {
            if (a == blocked || b == blocked) continue;
            const uint64_t error = strip_error(costs, a, b);
            if (error < best) {
                best = error;
                chosen_a = a;
                chosen_b = b;
            }
        }
        if (best == 0) break;
    }

    // The ink and paper that belong to the chosen sprite colours.
    store_strip_choice(c, costs, s, y, chosen_a, chosen_b);

    if (a_high != a_low) {
        sprite[y * 6 + s] = chosen_a;
        // The sprite was off on line y - 1, so the switch of that line can
        // set its colour.
        if (y > 0) sprite[(y - 1) * 6 + s] = chosen_a;
    }
    sprite[(y + 1) * 6 + s] = chosen_b;
    if (y <= 197) sprite[(y + 2) * 6 + s] = chosen_b;
    return best;
}

}  // namespace

uint64_t choose_sprite_colours(Converter& c, WorkerPool& workers, DitherPass* pending, const SideTasks* beside) {
    // Free switches of rows 62..82 per strip: before each of its line pairs
    // (for the shortage warnings), and once the rows are settled.
    int own_free[6][picture_height / 2];
    int settled_free[6];
    std::atomic<int> settled_strips{0};  // strips past the last re-arm pair
    uint64_t strip_sum[6] = {};
    // The line-cost tables of the strip pair being searched, one per strip.
    ZeroedTables<StripCosts> strip_costs(6);

    // With the error diffusion still to run, one task diffuses the lines
    // from the top down and every other one follows it, analysing its own
    // pixels of a line pair once the diffusion has written them (the spans
    // together cover the picture).
    std::atomic<int> lines_ready{picture_height};
    if (pending) {
        lines_ready.store(0, std::memory_order_relaxed);
        pending->lines_ready = &lines_ready;
    }
    auto pair_ready = [&](int y, int x_first, int x_end) {
        if (!pending) return;
        wait_until_at_least(lines_ready, y + 2);
        for (int line = y; line < y + 2; ++line)
            analyse_pixel_span(c.settings, c.pictures.working_picture, c.colours, line, x_first, x_end);
    };
    const int first_search = pending ? 1 : 0;

    // Column 39 has no sprite and shares nothing with the strips, and its
    // line pairs nothing with each other: its cells are the last tasks,
    // each taking every third pair, for workers that would otherwise wait
    // at the end (or, behind the diffusion, so that they keep up with it).
    constexpr int column_39_tasks = 3;
    const SourceColours none = no_colours();
    uint64_t column_39_error[picture_height / 2];
    // The FLI-bug area's pixels, which only later steps read, are the
    // diffusion's last follower.
    const int own = first_search + 6 + column_39_tasks + (pending ? 1 : 0);
    workers.run_batch(own + (beside ? beside->count : 0), [&](int task) {
        if (task >= own) {
            beside->run(beside->context, task - own);
            return;
        }
        if (task < first_search) {
            dither_lines(c.pictures, *pending, picture_height);
            return;
        }
        const int s = task - first_search;
        if (s >= 6 + column_39_tasks) {
            for (int y = 0; y < picture_height; y += 2) pair_ready(y, 0, 24);
            return;
        }
        if (s >= 6) {
            for (int y = 2 * (s - 6); y < picture_height; y += 2 * column_39_tasks) {
                pair_ready(y, 312, picture_width);
                column_39_error[y / 2] = evaluate_cells(c, 312, y, 8, none, none);
            }
            return;
        }
        // Settled free switches of the strips before s: they matter to
        // strip 5 only (the others count strip 5's 21 rows as free).
        int earlier = 0;
        for (int y = 0; y < picture_height; y += 2) {
            pair_ready(y, 24 + 48 * s, 72 + 48 * s);
            if (y == rearm_first_pair_line && s == 5) {
                wait_until_at_least(settled_strips, 5);
                for (int j = 0; j < s; ++j) earlier += settled_free[j];
            }
            own_free[s][y / 2] = strip_lower_free(c, s);
            const int lower_free = earlier + own_free[s][y / 2] + rearm_row_count * (5 - s);
            strip_sum[s] += choose_strip_pair(c, strip_costs[s], s, y, lower_free);
            if (y == rearm_last_pair_line) {
                settled_free[s] = strip_lower_free(c, s);
                settled_strips.fetch_add(1, std::memory_order_release);
            }
        }
    });
    if (pending) pending->lines_ready = nullptr;

    // What a search one strip after the other prints before each pair.
    uint64_t sum = 0;
    int earlier = 0;
    for (int s = 0; s < 6; ++s) {
        for (int y = 0; y < picture_height; y += 2) {
            report(c.settings, "Processing normal colums: Pr0ncessing line #%d on colum %d    \n\x1b[A", y, s);
            if (earlier + own_free[s][y / 2] + rearm_row_count * (5 - s) < rearm_writes) warn_switch_shortage();
        }
        earlier += settled_free[s];
        sum += strip_sum[s];
    }
    report(c.settings, "\n");

    for (int y = 0; y < picture_height; y += 2) {
        report(c.settings, "Processing colum 39: Pr0ncessing line #%d   \n\x1b[A", y);
        sum += column_39_error[y / 2];
    }
    report(c.settings, "\n");
    return sum;
}

}  // namespace kolvane
