// The colours of the six main sprites, strip by strip and line pair by line
// pair, with ink and paper of the sprite area; then ink and paper of column
// 39, where no sprite reaches.
#include "nufli/nufli.h"
#include "nufli/strip_costs.h"

namespace kolvane {

namespace {

// The line-cost tables of the strip pair being searched.
StripCosts strip_costs;

SourceColours no_colours() {
    SourceColours colours;
    for (int32_t& v : colours.colour) v = -1;
    return colours;
}

// Searches the sprite colours (a for line y, b for line y + 1) of strip s on
// line pair y and stores them; returns the error of the chosen pair.
uint64_t choose_strip_pair(Converter& c, int s, int y) {
    int32_t* sprite = sprite_colour(c);
    const int32_t t = sprite[y * 6 + s];
    int32_t a_high, a_low, b_high, b_low;
    if (y >= 124 && y <= 165 && c.switches.lower_free <= 8) {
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

    start_strip_costs(c, strip_costs, s, y);
    const int32_t blocked = c.settings.blocked_sprite_colour;
    uint64_t best = uint64_t{1} << 24;
    int32_t chosen_a = -1, chosen_b = -1;
    for (int32_t a = a_high; a >= a_low; --a) {
        for (int32_t b = b_high; b >= b_low; --b) {
            if (a == blocked || b == blocked) continue;
            const uint64_t error = strip_error(strip_costs, a, b);
            if (error < best) {
                best = error;
                chosen_a = a;
                chosen_b = b;
            }
        }
        if (best == 0) break;
    }

    // The ink and paper that belong to the chosen sprite colours.
    store_strip_choice(c, strip_costs, s, y, chosen_a, chosen_b);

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

uint64_t choose_sprite_colours(Converter& c) {
    uint64_t sum = 0;
    for (int s = 0; s < 6; ++s) {
        for (int y = 0; y < picture_height; y += 2) {
            report(c, "Processing normal colums: Pr0ncessing line #%d on colum %d    \n\x1b[A", y, s);
            count_free_switches(c);
            sum += choose_strip_pair(c, s, y);
        }
    }
    report(c, "\n");

    const SourceColours none = no_colours();
    for (int y = 0; y < picture_height; y += 2) {
        report(c, "Processing colum 39: Pr0ncessing line #%d   \n\x1b[A", y);
        sum += evaluate_cells(c, 312, y, 8, none, none);
    }
    report(c, "\n");
    return sum;
}

}  // namespace kolvane
