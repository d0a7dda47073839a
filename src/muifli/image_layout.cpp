// The C64 memory image of a .mui file: both frames, their sprite colour
// tables and the displayer, from $2100. Image byte i stands for address
// $2100 + i while it is built, so that frame 1 lies exactly $8000 above
// frame 0; its top, beyond the file's end, is moved down at the end.
#include <cstring>

#include "displayer/muifli_displayer.h"
#include "muifli/mui_layout.h"
#include "muifli/muifli.h"

namespace kolvane {

namespace {

uint8_t* at(uint8_t* image, int address) { return image + (address - mui_image_base); }

void fill_pointers(uint8_t* pointers, uint8_t first, uint8_t strips, uint8_t strip_5) {
    pointers[0] = first;
    for (int s = 0; s < 5; ++s) pointers[1 + s] = static_cast<uint8_t>(strips + s);
    pointers[6] = strip_5;
    pointers[7] = 0;
}

void lay_out_frame(const Converter& c, uint8_t* image, int f) {
    const MuifliFrame& frame = c.muifli.frame_buffers[f];
    const int base = f * mui_frame_offset;

    // Sprite pointers: block numbers within the bank (64 bytes each);
    // sprite 0 shows the solid block over the FLI bug.
    for (int n = 0; n < 8; ++n)
        fill_pointers(at(image, base + mui_screen_address(true, n) + 0x3f8), 0xd8, static_cast<uint8_t>(0x0a + 16 * n),
                      static_cast<uint8_t>(0xd0 + n));
    for (int n = 0; n < 4; ++n)
        fill_pointers(at(image, base + mui_screen_address(false, n) + 0x3f8), 0xfd, static_cast<uint8_t>(0x84 + 16 * n),
                      static_cast<uint8_t>(0x89 + 16 * n));

    std::memset(at(image, base + mui_lower_solid_block), 0xff, 64);
    std::memset(at(image, base + mui_upper_solid_block), 0xff, 64);

    for (int s = 0; s < 6; ++s)
        for (int r = 0; r <= 100; ++r) *at(image, base + mui_sprite_colour_table[s] + r) = frame.frame_sprite_record[r * 6 + s];

    std::memcpy(at(image, base + mui_upper_bitmap), frame.frame_bitmap, mui_upper_bitmap_bytes);
    std::memcpy(at(image, base + mui_lower_bitmap), frame.frame_bitmap + mui_upper_bitmap_bytes,
                8000 - mui_upper_bitmap_bytes);

    for (int p = 0; p < 100; ++p)
        std::memcpy(at(image, base + mui_pair_screen_row_address(p)), frame.frame_screen + p * 40, 40);

    // Line y's three bytes per strip go into the blocks that the screen of
    // its line pair points to, at the sprite row counter of that line.
    for (int y = 0; y < picture_height; ++y) {
        const int p = y >> 1;
        const bool upper = mui_pair_in_upper_bank(p);
        const int n = mui_pair_screen_number(p);
        const int row = mui_sprite_row(y);
        for (int k = 0; k < 18; ++k) {
            uint8_t* block = at(image, base + mui_sprite_block_address(upper, n, k / 3));
            block[(row + k % 3) % 64] = frame.frame_sprite_bytes[y * 18 + k];
        }
    }

    uint8_t* bottom = at(image, base + mui_bottom_pointers);
    for (int i = 0; i < 7; ++i) bottom[i] = 0xfe;
    bottom[7] = 0;
}

}  // namespace

void assemble_mui_image(Converter& c, uint8_t* image) {
    std::memset(image, 0, mui_image_size);
    for (int f = 0; f < 2; ++f) lay_out_frame(c, image, f);
    for (int f = 0; f < 2; ++f) {
        std::memcpy(at(image, f * mui_frame_offset + mui_rearm_line), c.muifli.rearm_line[f], 8);
        std::memcpy(at(image, f * mui_frame_offset + mui_rearm_offset), c.muifli.rearm_offset[f], 8);
    }
    copy_muifli_displayer(image);
    std::memmove(at(image, mui_moved_to), at(image, mui_moved_from), mui_moved_length);

    // The displayer starts with the FLI bug's sprites and the background
    // in the bug colour.
    write_muifli_bug_colour(image, c.settings.bug_colour);
}

}  // namespace kolvane
