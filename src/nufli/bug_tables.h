// Costs of the FLI-bug area's three cells, tabulated for the search of the
// four bug register colours.
//
// The 24 patterns of a pixel pair there fall into five groups, with L and R
// the distances of the pair's left and right pixel, i ink, p paper and
// c0..c3 the register colours:
//   ink and paper alone, (1,1) (0,1) (1,0) (0,0):
//       min(L_i, L_p) + min(R_i, R_p)
//   with sprite 0, (1,6) (6,1) (6,0) (0,6) (6,6):
//       min(L_c0 + min(R_p, R_i, R_c0), R_c0 + min(L_p, L_i))
//   with multicolour register m = 1..3, (m,m) (m,6) (6,m) (m,0) (0,m):
//       min(L_cm + min(R_cm, R_c0, R_i), R_cm + min(L_c0, L_i))
// and the pair costs the cheapest group: no pattern puts paper beside a
// multicolour pixel, whose pixels are two wide. The pair choice skips two
// sources of one colour, but such a pattern costs the same as the pattern
// of either source with itself, which stays allowed, so the minimum is the
// same. The three multicolour groups have one formula: only the set of the
// colours c1..c3 matters, not which register holds which.
//
// A colour of -1 offers nothing: its distances are no_register_colour, so
// a pattern that uses it costs more than any real one. No ink or no paper
// never beats a real ink or paper (a real colour only adds patterns), and
// ink 15 with any paper always has an allowed pattern for every pair, so a
// cell's error is its minimum over the real inks and papers; on the bug
// lines ink 15 and no paper are fixed. Every cost then fits in 16 bits:
// at most 8 x 510 per cell, 8190 for a pattern with two missing colours.
#pragma once

#include <cstdint>

#include "nufli/nufli.h"
#include "nufli/strip_costs.h"

namespace kolvane {

constexpr int16_t no_register_colour = 4095;

// Pixel pairs of the area on one line pair, k = cell * 8 + line * 4 + pair;
// distances to the colours -1..15 (indexed 0..16).
struct BugPixels {
    int16_t left[24][colour_choices];
    int16_t right[24][colour_choices];
};

// Bug lines (y mod 8 >= 2), one sprite 0 colour: the lanes are the 24 pixel
// pairs (cell c in vector c).
struct BugLineCosts {
    // The cheapest pattern of the grey ink and sprite 0.
    CostVector fixed[3];
    // The cheapest pattern with a multicolour register of colour v - 1.
    CostVector with[colour_choices][3];
};

// Lines with free ink and paper (y mod 8 = 0), one sprite 0 colour: the
// lanes are the inks 0..15 (two vectors).
struct InkPaperCosts {
    // [cell][paper][pair of the cell]: the cheapest pattern without a
    // multicolour register.
    CostVector bitmap[3][16][8][2];
    // [cell][pair][colour + 1]: the cheapest pattern with a multicolour
    // register of that colour.
    CostVector with[3][8][colour_choices][2];
};

void fill_bug_pixels(const Converter& c, int y, BugPixels& pixels);
void fill_bug_line_costs(const BugPixels& pixels, int32_t c0, BugLineCosts& costs);
void fill_ink_paper_costs(const BugPixels& pixels, int32_t c0, InkPaperCosts& costs);

// The error of the three cells for multicolour registers c1..c3, the
// value evaluate_cells returns for them (with the sprite 0 colour of the
// tables).
inline int bug_line_error(const CostVector (&m)[3]) { return lane_sum(m[0] + m[1] + m[2]); }
int ink_paper_error(const InkPaperCosts& costs, int32_t c1, int32_t c2, int32_t c3);
// The ink and paper that evaluate_cells chooses for a cell (the first of
// the smallest error, inks and papers from 15 down) and that error.
void ink_paper_choice(const InkPaperCosts& costs, int cell, int32_t c1, int32_t c2, int32_t c3, int32_t& ink,
                      int32_t& paper, int& error);

// evaluate_cells(0, y, 24, colours, colours) without storing anything.
uint64_t bug_area_error(const Converter& c, int y, const SourceColours& colours);

}  // namespace kolvane
