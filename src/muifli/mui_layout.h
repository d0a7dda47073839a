// The C64 memory map of a .mui file, in one place for the converter and
// the displayer. Addresses are those of frame 0; frame 1 lies $8000 higher.
//
// Each frame is shown from two VIC banks: line pairs 0..63 from the upper
// bank ($4000..$7FFF, frame 1 $C000..$FFFF) and 64..99 from the lower bank
// ($0000..$3FFF, frame 1 $8000..$BFFF). The screens, the sprite data
// blocks and the split bitmap of a frame lie where a .nuf file has them.
#pragma once

namespace kolvane {

constexpr int mui_image_base = 0x2100;     // the load address
constexpr int mui_image_size = 0x10000;    // the working image, frame 1 in place
constexpr int mui_file_length = 44032;     // $2100..$CCFF
constexpr int mui_frame_offset = 0x8000;

// Two displayer parts of 768 bytes: part 1 with frame 0, part 2 at the
// same place of frame 1. Part 1 ends with the 48 VIC register values
// $D000..$D02F that the start-up loads.
constexpr int mui_displayer_part1 = 0x3000;
constexpr int mui_displayer_part2 = 0xb000;
constexpr int mui_displayer_size = 0x300;
constexpr int mui_register_table = 0x31d0;
inline constexpr int mui_register_entry(int vic_register) { return mui_register_table + (vic_register - 0xd000); }

// The colour of strip s in record r (0..100) at mui_sprite_colour_table[s] + r.
constexpr int mui_sprite_colour_table[6] = {0x2400, 0x2480, 0x2800, 0x2880, 0x2c00, 0x2c80};
constexpr int mui_multicolour_table = 0x3300;  // $D01C per record, 0

// Bitmap rows 0..15 in the upper bank, rows 16..24 (bytes 5120..7999) in
// the lower bank's bitmap at $2000.
constexpr int mui_upper_bitmap = 0x6000;
constexpr int mui_lower_bitmap = 0x3400;
constexpr int mui_upper_bitmap_bytes = 5120;

// Sprite 0 over the FLI bug shows a solid block in both banks.
constexpr int mui_upper_solid_block = 0x7600;  // block $D8 of the upper bank
constexpr int mui_lower_solid_block = 0x3f40;  // block $FD of the lower bank
constexpr int mui_sprite_multicolours = 0x3ff0;  // $D026, $D025
constexpr int mui_bottom_pointers = 0x3ff8;      // screen $3C00, shown below the picture

// The writes given up for restarting the sprites: 7 slots and a 0 each.
constexpr int mui_rearm_line = 0x4fe0;
constexpr int mui_rearm_offset = 0x4fe8;

// Frame 1's $CD00..$F6FF lies beyond the file's end; it travels at
// $7700..$A0FF, and the displayer moves it back at start-up.
constexpr int mui_moved_from = 0xcd00;
constexpr int mui_moved_to = 0x7700;
constexpr int mui_moved_length = 0x2a00;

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
