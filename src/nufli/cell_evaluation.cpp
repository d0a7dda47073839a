// Ink and paper of a run of cells (8 x 2 pixels each) on one line pair, for
// the sprite colours the caller proposes. This loop carries most of the
// running time of a NUFLI conversion.
#include "nufli/nufli.h"

namespace kolvane {

namespace {

// The eight pair choices of one cell: four pairs on each of the two lines.
uint64_t cell_error(const Converter& c, int x, int y, const SourceColours& first, const SourceColours& second) {
    uint64_t error = 0;
    const int top = y * picture_width + x;
    const int bottom = top + picture_width;
    for (int i = 0; i < 8; i += 2) error += choose_pair(c, top + i, first).cost;
    for (int i = 0; i < 8; i += 2) error += choose_pair(c, bottom + i, second).cost;
    return error;
}

}  // namespace

void store_cell_colours(Converter& c, int x, int y, int32_t ink, int32_t paper, int32_t s1, int32_t s2) {
    // Give up colours that another source shows anyway: the sprite behind
    // clear bits, or the ink when paper is the same colour.
    if (paper == ink) paper = -1;
    if (ink == s1 && ink == s2) {
        ink = paper;
        paper = -1;
    }
    if (paper == s1 && paper == s2) paper = -1;
    const int column = x / 8;
    for (int line = y; line <= y + 1; ++line) {
        ink_colour(c)[line * 40 + column] = ink;
        paper_colour(c)[line * 40 + column] = paper;
    }
}

uint64_t evaluate_cells(Converter& c, int x0, int y, int width, const SourceColours& first_line,
                        const SourceColours& second_line) {
    uint64_t total = 0;
    SourceColours first = first_line;
    SourceColours second = second_line;
    for (int x = x0; x < x0 + width; x += 8) {
        const bool bug_area = x < 24;
        // On six of every eight lines the FLI bug shows light grey for set
        // bits and offers no paper at all.
        const bool bug_lines = bug_area && y % 8 >= 2;
        const int32_t ink_low = bug_lines ? 15 : -1;
        const int32_t paper_high = bug_lines ? -1 : 15;

        uint64_t best = no_error_yet;
        int32_t chosen_ink = -1, chosen_paper = -1;
        for (int32_t ink = 15; ink >= ink_low; --ink) {
            for (int32_t paper = paper_high; paper >= -1; --paper) {
                first.colour[0] = second.colour[0] = ink;
                first.colour[1] = second.colour[1] = paper;
                const uint64_t error = cell_error(c, x, y, first, second);
                if (error < best) {
                    best = error;
                    chosen_ink = ink;
                    chosen_paper = paper;
                }
            }
            if (best == 0) break;
        }
        total += best;

        const int sprite_source = bug_area ? bug_hires : main_sprite;
        store_cell_colours(c, x, y, chosen_ink, chosen_paper, first_line.colour[sprite_source],
                           second_line.colour[sprite_source]);
    }
    return total;
}

}  // namespace kolvane
