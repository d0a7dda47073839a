// Costs of the FLI-bug cells, tabulated for the search of the four bug
// register colours.
//
// The cheapest pattern of a pixel pair in the FLI-bug area splits into
// patterns of ink and paper alone, patterns of ink and the sprites, patterns
// of paper and sprite 0, and patterns of the sprites alone. Tabulating the
// pixel distances and the ink-and-paper part once per line pair leaves a
// few minimums per pair and (ink, paper) for every candidate set of
// register colours, instead of eight pair choices over 24 patterns.
#pragma once

#include <cstdint>

#include "nufli/nufli.h"

namespace kolvane {

// Colours -1..15 are indexed 0..16; paper rows are padded to 24 lanes.
constexpr int bug_colour_choices = 17;
constexpr int bug_paper_lanes = 24;

struct BugCosts {
    bool bug_lines;  // y mod 8 >= 2: ink 15 only, no paper
    // [cell][line][pixel pair][colour + 1]: distances of the pair's two
    // pixels; a colour of -1 costs no_pattern.
    int32_t left[3][2][4][bug_colour_choices];
    int32_t right[3][2][4][bug_colour_choices];
    // [cell][line][pixel pair][ink + 1][paper lane]: (ink, paper) and
    // (paper, ink).
    int32_t ink_paper[3][2][4][bug_colour_choices][bug_paper_lanes];
};

// Prepares the tables for columns 0..2 of line pair y.
void start_bug_costs(const Converter& c, BugCosts& costs, int y);

// Error of the three cells with the four register colours (sprite 0, sprite
// multicolour 0, multicolour 1, sprite 7) on both lines: the same value that
// evaluate_cells returns for them.
uint64_t bug_cells_error(const BugCosts& costs, const int32_t registers[4]);

}  // namespace kolvane
