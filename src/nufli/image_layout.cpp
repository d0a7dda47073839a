// The C64 memory image of a .nuf file, from $2000. Lines 0..127 (pairs
// 0..63) are shown from the upper VIC bank $4000..$7FFF, lines 128..199 from
// the lower bank $0000..$3FFF; each bank has its own screens, its own part
// of the bitmap and its own sprite data blocks.
#include "displayer/nufli_displayer.h"
#include "displayer/nufli_displayer_layout.h"
#include "nufli/nufli.h"

namespace kolvane {

// Every address comes from the displayer's layout scope.
namespace layout = nufli_displayer;

namespace {

constexpr int image_base = layout::image_start;
static_assert(layout::image_end - layout::image_start == nufli_file_length);
static_assert(layout::switch_rows == 101);

// Bitmap rows 0..15 are shown from the upper bank: their bytes come first.
constexpr int upper_bitmap_bytes = layout::upper_bank_pairs / 4 * 320;

}  // namespace

// The sprites run with double height switched on, off and on again at
// fixed cycles, so each data row of three bytes is fetched for two lines
// but the start moves by three bytes per line pair: o(0) = 5, the two
// lines of a pair use o and o + 3, and the offset wraps inside the 64-byte
// block (63 counts as 0, where the sprites start a new run).
int sprite_data_offset(int y) { return layout::sprite_offsets[y]; }

bool pair_in_upper_bank(int p) { return p < layout::upper_bank_pairs; }

int pair_screen_number(int p) { return layout::pair_screens[p]; }

int screen_address(bool upper_bank, int n) {
    return (upper_bank ? layout::upper_screens : layout::lower_screens) + layout::screen_size * n;
}

int pair_screen_row_address(int p) {
    return screen_address(pair_in_upper_bank(p), pair_screen_number(p)) + 40 * (p / 4);
}

int sprite_block_address(bool upper_bank, int n, int sprite) {
    if (upper_bank) return layout::upper_sprite_block[sprite] + n * layout::upper_sprite_block_step[sprite];
    return layout::lower_sprite_block[sprite] + n * layout::lower_sprite_block_step[sprite];
}

void assemble_nufli_image(Converter& c, uint8_t* image) {
    SwitchTables& t = c.nufli.switches;
    // Without the FLI-bug search, x 0..23 are black in the result picture,
    // while the VIC shows light grey there on six of eight lines (it reads
    // $FF for the colours of the first three columns). A solid black sprite
    // 0 covers them: the bitmap's bits there are 0, so it shows everywhere.
    const bool cover_bug_area = !c.settings.render_flibug;

    // Switch columns; a switch never set loads colour 0 into a sprite that
    // shows nothing there.
    for (int k = 0; k <= 100; ++k) {
        for (int j = 0; j < 6; ++j) {
            if (t.value[k][j] == 255) t.value[k][j] = 0;
            image[layout::switch_columns[j] + k - image_base] = static_cast<uint8_t>(t.value[k][j]);
        }
    }

    // Bitmap: rows 0..15 in the upper bank, rows 16..24 at the same place
    // of the lower bank's bitmap.
    const uint8_t* bitmap = nufli_bitmap(c);
    for (int i = 0; i < upper_bitmap_bytes; ++i) image[layout::upper_bitmap + i - image_base] = bitmap[i];
    for (int i = upper_bitmap_bytes; i < 8000; ++i) image[layout::lower_bitmap + i - image_base] = bitmap[i];

    // One screen row per line pair: ink in the upper nibble, paper in the
    // lower.
    for (int p = 0; p < 100; ++p) {
        const int row = pair_screen_row_address(p) - image_base;
        for (int column = 0; column < 40; ++column) {
            int32_t ink = ink_colour(c)[2 * p * 40 + column];
            int32_t paper = paper_colour(c)[2 * p * 40 + column];
            if (ink < 0) ink = 0;
            if (paper < 0) paper = 0;
            image[row + column] = static_cast<uint8_t>((ink << 4) | paper);
        }
    }

    // Sprite data: three bytes per line at o(y) of the block that the
    // pair's screen points to.
    for (int y = 0; y < picture_height; ++y) {
        const int p = y / 2;
        const bool upper = pair_in_upper_bank(p);
        const int n = pair_screen_number(p);
        const int o = sprite_data_offset(y);
        const uint8_t* line = sprite_bytes(c) + y * 18;
        for (int b = 0; b < 18; ++b) {
            const int block = sprite_block_address(upper, n, b / 3 + 1) - image_base;
            image[block + (o + b % 3) % 64] = line[b];
        }
        const int hires_block = sprite_block_address(upper, n, 0) - image_base;
        const int multi_block = sprite_block_address(upper, n, 7) - image_base;
        for (int i = 0; i < 3; ++i) {
            image[hires_block + (o + i) % 64] = cover_bug_area ? 0xff : static_cast<uint8_t>(c.nufli.bug_hires_bytes[y][i]);
            image[multi_block + (o + i) % 64] = static_cast<uint8_t>(c.nufli.bug_multi_bytes[y][i]);
        }
    }

    // Sprite pointers: block numbers within the bank, 64 bytes each.
    for (const bool upper : {true, false}) {
        const int bank = upper ? layout::upper_bank : layout::lower_bank;
        for (int n = 0; n < (upper ? 8 : 4); ++n) {
            uint8_t* pointers = image + screen_address(upper, n) + layout::sprite_pointers - image_base;
            for (int sprite = 0; sprite < 8; ++sprite)
                pointers[sprite] = static_cast<uint8_t>((sprite_block_address(upper, n, sprite) - bank) / 64);
        }
    }

    // Initial colours of the bug registers; one never set gives 15 (sprite 0
    // black when it covers the bug area).
    image[layout::bug_colour0 - image_base] =
        cover_bug_area ? 0 : static_cast<uint8_t>(bug_register_colour(c)[0][0] & 15);
    image[layout::bug_multi0 - image_base] = static_cast<uint8_t>(bug_register_colour(c)[1][0] & 15);
    image[layout::bug_multi1 - image_base] = static_cast<uint8_t>(bug_register_colour(c)[2][0] & 15);
    image[layout::bug_colour7 - image_base] = static_cast<uint8_t>(bug_register_colour(c)[3][0] & 15);

    copy_nufli_displayer(image);
}

}  // namespace kolvane
