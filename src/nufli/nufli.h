// The NUFLI converter: a hires FLI bitmap whose two colours per 8 x 2 cell
// change every line pair, over six stretched hires sprites (one more colour
// per line in x 24..311) and two sprites over the FLI bug (x 0..23).
#pragma once

#include <cstdint>

#include "core/converter.h"

namespace kolvane {

// Where a pixel's colour comes from.
enum ColourSource : int32_t {
    no_source = -1,
    ink = 0,           // bitmap bit set: the cell's ink colour
    paper = 1,         // bitmap bit clear: the cell's paper colour
    main_sprite = 2,   // the main sprite of the pixel's strip
    bug_hires = 6,     // sprite 0
    bug_multi_01 = 7,  // sprite multicolour 0
    bug_multi_11 = 8,  // sprite multicolour 1
    bug_multi_10 = 9,  // colour of sprite 7
};

// The colour (0..15, or -1 = not available) of each source for one cell
// and one line.
struct SourceColours {
    int32_t colour[10];
};

// The sources chosen for a pixel pair (x, x + 1), x even, and their cost.
struct PairChoice {
    int32_t left;
    int32_t right;
    uint64_t cost;
};

// Best allowed pattern for the pair whose first pixel is pixel_index
// (y * 320 + x); the FLI-bug patterns apply for x < 24.
PairChoice choose_pair(const Converter& c, int pixel_index, const SourceColours& colours);

// Best ink and paper for each cell of a run on line pair (y, y + 1); stores
// them and returns the total error.
uint64_t evaluate_cells(Converter& c, int x0, int y, int width, const SourceColours& first_line,
                        const SourceColours& second_line);

uint64_t choose_sprite_colours(Converter& c);
void count_free_switches(Converter& c);
void place_sprite_rearm(Converter& c);

// The FLI-bug area (x 0..23), only with --flibug.
uint64_t convert_bug_area(Converter& c);
bool find_switch_line(const Converter& c, int y, int r, int& line);
bool bug_colour_present(const Converter& c, int y, int colour);
void refine_bug_colours(Converter& c, int y, SourceColours& committed, bool may_change[4], uint64_t best_error);

void render_nufli(Converter& c);

// The C64 memory image from $2000 that becomes the .nuf file (23040 bytes
// of it are written).
constexpr int nufli_image_size = 64000;
constexpr int nufli_file_length = 23040;
void assemble_nufli_image(Converter& c, uint8_t* image);

void convert_nufli(Converter& c);

}  // namespace kolvane
