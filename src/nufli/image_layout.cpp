// The C64 memory image of a .nuf file, from $2000. Lines 0..127 (pairs
// 0..63) are shown from the upper VIC bank $4000..$7FFF, lines 128..199 from
// the lower bank $0000..$3FFF; each bank has its own screens, its own part
// of the bitmap and its own sprite data blocks.
#include "displayer/nufli_displayer.h"
#include "nufli/nufli.h"

namespace kolvane {

namespace {

constexpr int image_base = 0x2000;

// Switch j of row k lives at column base + k.
constexpr int switch_column_address[6] = {0x2400, 0x2480, 0x2800, 0x2880, 0x2c00, 0x2c80};

}  // namespace

int sprite_data_offset(int y) {
    // The sprites run with double height switched on, off and on again at
    // fixed cycles, so each data row of three bytes is fetched for two lines
    // but the start moves by three bytes per line pair: o(0) = 5, the two
    // lines of a pair use o and o + 3, and the offset wraps inside the
    // 64-byte block (63 counts as 0, where the sprites start a new run).
    int o = 5;
    for (int line = 0; line < y; ++line) {
        if (line % 2 == 0) o += 3;
        if (o > 63) o %= 64;
        if (o == 63) o = 0;
    }
    return o;
}

bool pair_in_upper_bank(int p) { return p < 64; }

int pair_screen_number(int p) {
    if (p < 64) return 7 - p % 8;
    if (p < 84) return (p - 64) % 4;
    // From pair 84 the cycle of the lower screens is shifted by one.
    return (p - 63) % 4;
}

int screen_address(bool upper_bank, int n) { return upper_bank ? 0x4000 + 0x400 * n : 0x2000 + 0x400 * n; }

int pair_screen_row_address(int p) {
    return screen_address(pair_in_upper_bank(p), pair_screen_number(p)) + 40 * (p / 4);
}

int sprite_block_address(bool upper_bank, int n, int sprite) {
    if (upper_bank) {
        if (sprite == 0) return 0x7800 + 64 * n;
        if (sprite == 7) return 0x7600 + 64 * n;
        if (sprite == 6) return 0x7400 + 64 * n;
        return 0x4000 + 0x400 * n + 0x280 + 64 * (sprite - 1);
    }
    if (sprite == 0) return 0x3200 + 64 * n;
    if (sprite == 7) return 0x2000 + 64 * n;
    return 0x2100 + 0x400 * n + 64 * (sprite - 1);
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
            image[switch_column_address[j] + k - image_base] = static_cast<uint8_t>(t.value[k][j]);
        }
    }

    // Bitmap: rows 0..15 in the upper bank, rows 16..24 at the same place
    // of the lower bank's bitmap (which starts at $2000).
    const uint8_t* bitmap = nufli_bitmap(c);
    for (int i = 0; i < 5120; ++i) image[0x6000 + i - image_base] = bitmap[i];
    for (int i = 5120; i < 8000; ++i) image[0x2000 + i - image_base] = bitmap[i];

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
    for (int n = 0; n < 8; ++n) {
        uint8_t* pointers = image + screen_address(true, n) + 0x3f8 - image_base;
        for (int sprite = 0; sprite < 8; ++sprite)
            pointers[sprite] = static_cast<uint8_t>((sprite_block_address(true, n, sprite) - 0x4000) / 64);
    }
    for (int n = 0; n < 4; ++n) {
        uint8_t* pointers = image + screen_address(false, n) + 0x3f8 - image_base;
        for (int sprite = 0; sprite < 8; ++sprite)
            pointers[sprite] = static_cast<uint8_t>(sprite_block_address(false, n, sprite) / 64);
    }

    // Initial colours of the bug registers; one never set gives 15 (sprite 0
    // black when it covers the bug area).
    image[0x3ff7 - image_base] = cover_bug_area ? 0 : static_cast<uint8_t>(bug_register_colour(c)[0][0] & 15);
    image[0x3ff1 - image_base] = static_cast<uint8_t>(bug_register_colour(c)[1][0] & 15);
    image[0x3ff0 - image_base] = static_cast<uint8_t>(bug_register_colour(c)[2][0] & 15);
    image[0x3ff6 - image_base] = static_cast<uint8_t>(bug_register_colour(c)[3][0] & 15);

    copy_nufli_displayer(image);
}

}  // namespace kolvane
