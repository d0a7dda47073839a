// The working tables of the MUIFLI converter, the part of the Converter that
// only convert_muifli and its steps write: the two frames that the C64
// shows alternately, the re-arm slots and the memory image.
#pragma once

#include <cstdint>

#include "muifli/mui_layout.h"

namespace kolvane {

// One frame. Blocks (8 x 2 pixels) are indexed p * 40 + c (line pair p,
// column block c), sprite colour records r * 6 + s (record r covers lines
// 2r - 1 and 2r, strip s).
struct MuifliFrame {
    int32_t frame_ink[4000];            // ink of each block, -1 = none
    int32_t frame_paper[4000];          // paper of each block, -1 = none
    int32_t frame_sprite_colour[606];   // -1 = none or not decided
    uint8_t frame_bitmap[8192];         // hires bitmap in C64 order (8000 used)
    uint8_t frame_sprite_bytes[3600];   // 18 bytes per line
    uint8_t frame_screen[4000];         // ink << 4 | paper per block
    uint8_t frame_sprite_record[606];   // sprite colours as the file holds them
};

// pair_distance of every pixel to every colour pair, looked up instead of
// computed: the quantised picture holds at most 81 distinct colours, and a
// pixel's distances depend on its colour alone (and on whether it lies
// under the FLI bug). Colours -1..15 are indexed 0..16.
constexpr int max_picture_colours = 256;
struct PairCosts {
    uint8_t pixel_colour[64000];  // colour number of every pixel, y * 320 + x
    int32_t colour_count;
    uint8_t rgb[max_picture_colours][3];
    int32_t area[max_picture_colours][17][17];  // x 24..319
    int32_t bug[max_picture_colours][17][17];   // x 0..23
    // The census's mix of each colour: the first of the smallest
    // mix_pixel_distance in table order.
    int32_t nearest_mix[max_picture_colours];
};

struct MuifliTables {
    MuifliFrame frame_buffers[2];
    // Per frame, the seven colour writes of the display code given up for
    // restarting the sprites.
    uint8_t rearm_line[2][8];
    uint8_t rearm_offset[2][8];
    int32_t sprite_area_end;             // first x beyond the sprites: 312
    PairCosts costs;
    // With --dither: the codes of every pixel (pairs at even x), as the
    // error diffusion chose them.
    uint8_t dither_code[64000];
    uint8_t image[mui_image_size];       // the memory image being assembled
};

}  // namespace kolvane
