// The C64 memory map of a .mui file, in one place for the converter and
// the displayer. Addresses are those of frame 0; frame 1 lies $8000 higher.
//
// Each frame is shown from two VIC banks: line pairs 0..63 from the upper
// bank ($4000..$7FFF, frame 1 $C000..$FFFF) and 64..99 from the lower bank
// ($0000..$3FFF, frame 1 $8000..$BFFF). The screens, the sprite data
// blocks and the split bitmap of a frame lie where a .nuf file has them.
#pragma once

#include "displayer/muifli_displayer_layout.h"

namespace kolvane {

// The addresses the displayer itself relies on come from its assembly's
// layout scope (generated at build time).

constexpr int mui_image_base = muifli_displayer::image_start;  // the load address
constexpr int mui_image_size = 0x10000;    // the working image, frame 1 in place
constexpr int mui_file_length = muifli_displayer::image_end - mui_image_base;  // $2100..$CCFF
constexpr int mui_frame_offset = muifli_displayer::frame_offset;

// Two displayer parts of 768 bytes: part 1 with frame 0, part 2 at the
// same place of frame 1. Part 1 ends with the 48 VIC register values
// $D000..$D02F that the start-up loads.
constexpr int mui_displayer_part1 = muifli_displayer::part1_start;
constexpr int mui_displayer_part2 = muifli_displayer::part2_start;
constexpr int mui_displayer_size = muifli_displayer::part1_size;
constexpr int mui_register_table = muifli_displayer::register_table;
inline constexpr int mui_register_entry(int vic_register) { return mui_register_table + (vic_register - 0xd000); }

// The colour of strip s in record r (0..100) at mui_sprite_colour_table[s] + r.
constexpr const int* mui_sprite_colour_table = muifli_displayer::colour_tables;
constexpr int mui_multicolour_table = muifli_displayer::multicolour_table;  // $D01C per record, 0

// Bitmap rows 0..15 in the upper bank, rows 16..24 (bytes 5120..7999) in
// the lower bank's bitmap at $2000.
constexpr int mui_upper_bitmap = 0x6000;
constexpr int mui_lower_bitmap = 0x3400;
constexpr int mui_upper_bitmap_bytes = 5120;

// Sprite 0 over the FLI bug shows a solid block in both banks.
constexpr int mui_upper_solid_block = 0x7600;  // block $D8 of the upper bank
constexpr int mui_lower_solid_block = 0x3f40;  // block $FD of the lower bank
constexpr int mui_sprite_multicolours = muifli_displayer::sprite_multicolours;  // $D026, $D025
constexpr int mui_bottom_pointers = 0x3ff8;      // screen $3C00, shown below the picture

// The writes given up for restarting the sprites: 7 slots and a 0 each.
constexpr int mui_rearm_line = muifli_displayer::rearm_line;
constexpr int mui_rearm_offset = muifli_displayer::rearm_offset;

// Frame 1's $CD00..$F6FF lies beyond the file's end; it travels at
// $7700..$A0FF, and the displayer moves it back at start-up.
constexpr int mui_moved_from = muifli_displayer::moved_from;
constexpr int mui_moved_to = muifli_displayer::moved_to;
constexpr int mui_moved_length = muifli_displayer::moved_length;

// Line pair p (0..99) is shown from screen n of its bank; its screen row
// in frame 0.
bool mui_pair_in_upper_bank(int p);
int mui_pair_screen_number(int p);
int mui_pair_screen_row_address(int p);
// Upper screen n (0..7) or lower screen n (0..3).
int mui_screen_address(bool upper_bank, int n);
// The data block of strip s (0..5) for that screen.
int mui_sprite_block_address(bool upper_bank, int n, int s);
// Where line y's sprite row starts in its blocks, as the sprites run three
// times down the screen.
int mui_sprite_row(int y);

}  // namespace kolvane
