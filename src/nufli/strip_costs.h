// Line costs of the sprite-area cells, tabulated for the sprite search.
//
// In the sprite area the cost of a cell for (ink, paper, sprite colours a
// and b) splits into a part that depends on a only (line y) and a part that
// depends on b only (line y + 1). Tabulating each line's cost for every
// (sprite, ink, paper) turns every candidate of the search into a minimum
// over table sums per cell instead of 289 x 8 pair choices.
#pragma once

#include <cstdint>

#include "nufli/cost_vector.h"
#include "nufli/nufli.h"

namespace kolvane {

// Colours -1..15 are indexed 0..16. A table holds one row per ink and in
// it one lane per paper; rows are padded to 24 lanes (three vectors).
constexpr int colour_choices = 17;
constexpr int row_lanes = 24;
constexpr int row_vectors = row_lanes / 8;
constexpr int table_vectors = colour_choices * row_vectors;

// A pair with no allowed pattern costs this; it exceeds every real cost of
// a cell, so such a choice never wins while a real one exists. The padding
// lanes cost more than any real sum.
constexpr int16_t no_pattern_cost = 4095;
constexpr int16_t padding_cost = 0x3fff;

struct StripCosts {
    // [cell][line of the pair][sprite colour + 1]: cost of the line's four
    // pixel pairs for each ink (row) and paper (lane).
    CostVector line[6][2][colour_choices][table_vectors];
    bool ready[6][2][colour_choices];
    // The cheapest pattern without the sprite, per pixel pair:
    // [cell][line][pixel pair][ink row and paper lanes].
    CostVector bitmap_only[6][2][4][table_vectors];
    // Distances of each pixel pair's two pixels to the colours, -1 first.
    int16_t left[6][2][4][colour_choices];
    int16_t right[6][2][4][colour_choices];
};

// Prepares the tables for the six cells of strip s on line pair y; the
// sprite columns are filled on demand.
void start_strip_costs(const Converter& c, StripCosts& costs, int s, int y);

// Error of the six cells for sprite colours a (line y) and b (line y + 1):
// the same value that evaluate_cells returns for them.
uint64_t strip_error(StripCosts& costs, int32_t a, int32_t b);

// Stores the ink and paper that evaluate_cells would choose for each cell
// of the strip with these sprite colours, with the same tidy rules.
void store_strip_choice(Converter& c, StripCosts& costs, int s, int y, int32_t a, int32_t b);

}  // namespace kolvane
