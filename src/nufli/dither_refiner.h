// The NUFLI refinement's working state, shared by the refinement of the
// pixel pairs (dither_refine.cpp) and of the cells' colours
// (dither_cells.cpp).
#pragma once

#include "nufli/dither_render.h"

namespace kolvane {

struct Refiner {
    Converter& c;
    const DitherFrame& frame;
    PairRefiner core;
    Vec4 linear[16];

    // Visits the pairs of line y once, left to right.
    void refine_line(int y);

    // Tries other inks and papers for the cell of `column` on the line pair
    // (y, y + 1), y even, with the cell's pixel pairs decided again.
    void refine_cell(int column, int y);

    // The colour a source shows; no source shows black, as the result
    // picture draws it.
    static int32_t source_colour(int32_t source, const SourceColours& colours) {
        return source < 0 || colours.colour[source] < 0 ? 0 : colours.colour[source];
    }
};

}  // namespace kolvane
