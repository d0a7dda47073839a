// The NUFLI converter: a hires FLI bitmap whose two colours per 8 x 2 cell
// change every line pair, over six stretched hires sprites (one more colour
// per line in x 24..311) and two sprites over the FLI bug (x 0..23).
#pragma once

#include <cstdint>

#include "core/converter.h"

namespace kolvane {

// The value a search for the smallest error starts from: larger than any
// error of a pixel pair, a cell, a strip or the bug area (at most 255 per
// pixel), so the first candidate always replaces it.
constexpr uint64_t no_error_yet = uint64_t{1} << 24;

// The sprites' third run, from line 165, needs a new Y coordinate for each
// of the eight sprites: eight writes by free switches of the rows 62..82,
// which the display code performs while lines 123..163 are drawn. A change
// on line l (124..165) takes a switch of row l / 2 from that window.
constexpr int rearm_first_row = 62;
constexpr int rearm_last_row = 82;
constexpr int rearm_row_count = rearm_last_row - rearm_first_row + 1;
constexpr int rearm_writes = 8;
constexpr int rearm_first_line = 2 * rearm_first_row;     // 124
constexpr int rearm_last_line = 2 * rearm_last_row + 1;   // 165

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

// An allowed pattern of a pixel pair: the sources of its two pixels.
struct Pattern {
    int8_t left;
    int8_t right;
};

// The allowed patterns of the FLI-bug area or of the rest, in the order
// they are tried (the first of the lowest cost wins).
const Pattern* pair_patterns(bool bug_area, int& count);

// A source whose colour another source also offers is reported as ink (and
// in the FLI-bug area then as sprite 0), so equal looks pack to equal bits.
int32_t normalise_source(int32_t source, const SourceColours& colours, bool bug_area);

// Best allowed pattern for the pair whose first pixel is pixel_index
// (y * 320 + x); the FLI-bug patterns apply for x < 24.
PairChoice choose_pair(const Converter& c, int pixel_index, const SourceColours& colours);

// Best ink and paper for each cell of a run on line pair (y, y + 1); stores
// them and returns the total error.
uint64_t evaluate_cells(Converter& c, int x0, int y, int width, const SourceColours& first_line,
                        const SourceColours& second_line);

// Stores a cell's chosen ink and paper for both lines of the pair, giving up
// a colour that the sprite (s1 on line y, s2 on line y + 1) shows anyway.
void store_cell_colours(Converter& c, int x, int y, int32_t ink, int32_t paper, int32_t s1, int32_t s2);

// With `pending`, the error diffusion's lines are made meanwhile, and the
// pixel analysis of the working picture with them. `beside`: further tasks
// for the search's batch, for work that shares nothing with the search;
// one of them may wait only for lower-numbered ones.
struct DitherPass;
struct SideTasks {
    int count;
    void (*run)(void* context, int n);
    void* context;
};
uint64_t choose_sprite_colours(Converter& c, WorkerPool& workers, DitherPass* pending = nullptr,
                               const SideTasks* beside = nullptr);
void count_free_switches(Converter& c);
// The warning that fewer than eight switches are left for the re-arm writes.
void warn_switch_shortage();
// Free switches of column j (strip j) in rows 62..82, as count_free_switches
// would count them from the current sprite colours.
int strip_lower_free(const Converter& c, int j);
void place_sprite_rearm(Converter& c);
// Takes the highest free switch (5 down to 0) of row k for the value and
// updates the row's counts; false when the row has no free switch.
bool take_free_switch(SwitchTables& t, int k, int32_t value);

// The FLI-bug area (x 0..23), only with --flibug.
uint64_t convert_bug_area(Converter& c, WorkerPool& workers);
bool find_switch_line(const Converter& c, int y, int r, int& line);
bool bug_colour_present(const Converter& c, int y, int colour);
// The tables of the pair's search, when given, speed up the evaluations.
struct BugSearchArea;
void refine_bug_colours(Converter& c, int y, SourceColours& committed, bool may_change[4], uint64_t best_error,
                        BugSearchArea* area = nullptr);

// The final pixels, the bitmap and the sprite bytes: all of them, or the
// sprite area (x 24..319) and the FLI-bug area (x 0..23) apart, which
// depend on different tables.
void render_nufli(Converter& c, WorkerPool& workers);
void render_sprite_area(Converter& c);
void render_bug_area(Converter& c, WorkerPool& workers);
// The pieces of the rendering: a cell's final colours on a line, drawing
// the result picture from pixel_source, and packing a line's sources.
SourceColours final_colours(Converter& c, int y, int column);
void draw_sources(Converter& c, int y, int first_column, int end_column);
void pack_line(Converter& c, int y, int x_start, int x_end);
// With --dither: every pixel's source by error diffusion against the
// dither aims through the colours each pixel can show; then drawn and
// packed as render_nufli does.
void render_nufli_dithered(Converter& c, WorkerPool& workers);
// The same once the tables hold the metric, the offsets and the metric's
// sums (see run_dither_table_part, which needs only the dither aims and
// the photo and runs while the colours are chosen).
struct DitherTables;
void render_nufli_dithered(Converter& c, WorkerPool& workers, DitherTables& tables);

// Lays out the C64 memory image from $2000 (nufli_image_size bytes) that
// becomes the .nuf file.
void assemble_nufli_image(Converter& c, uint8_t* image);

// The layout of the image, as the displayer shows it. Addresses are C64
// addresses; image byte i belongs at $2000 + i.
int sprite_data_offset(int y);                // o(y): first data byte of line y in its block
bool pair_in_upper_bank(int p);               // pairs 0..63 use the bank $4000..$7FFF
int pair_screen_number(int p);                // screen n of line pair p within its bank
int screen_address(bool upper_bank, int n);
int pair_screen_row_address(int p);           // the 40 screen bytes of line pair p
int sprite_block_address(bool upper_bank, int n, int sprite);  // data block of sprite 0..7 for screen n

// With `pending`, the error diffusion of the working picture is still to
// run (begin_dither has run).
void convert_nufli(Converter& c, WorkerPool& workers, DitherPass* pending = nullptr);

}  // namespace kolvane
