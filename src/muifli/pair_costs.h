// Table lookups for the MUIFLI searches: every pixel's distance to every
// colour pair, and the error of a pixel pair's best codes computed from
// the nine code distances of its two pixels.
#pragma once

#include "muifli/muifli.h"

namespace kolvane {

// Numbers the distinct colours of the working picture and tabulates
// pair_distance and the census's nearest mix for each; fatal if the
// picture holds more colours than the table (it is quantised to the 81
// mixes before).
void build_pair_costs(Converter& c, WorkerPool& workers);

// The distance table row of pixel (x, y): [a + 1][b + 1].
inline const int32_t (*pixel_costs(const Converter& c, int x, int y))[17] {
    const PairCosts& t = c.muifli.costs;
    const int id = t.pixel_colour[y * 320 + x];
    return x <= 23 ? t.bug[id] : t.area[id];
}

// best_code_pair from the tables for the pixel pairs of one block line,
// whose colours are the same.
struct BlockLineCodes {
    int offset[19];  // of each code's colour pair in a pixel's table
    PairFlickers flicker;
};
BlockLineCodes block_line_codes(const Converter& c, const CodeColours& set);
CodeChoice table_code_pair(const Converter& c, int x, int y, const BlockLineCodes& codes);
// table_code_pair of the four pixel pairs of the block line at (x0, y),
// x0 a multiple of 8, at once: one vector lane each.
void block_line_code_pairs(const Converter& c, int x0, int y, const BlockLineCodes& codes, CodeChoice out[4]);

}  // namespace kolvane
