// Test support: shows a .nuf file as the C64 would, from its bytes alone,
// so that tests can hold the converter's result picture against the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/converter.h"

namespace kolvane_test {

struct NufDecoded {
    // Palette index of every pixel, index y * 320 + x.
    std::array<int, 64000> colour{};
    // 1 where a main sprite's pixel shows (x 24..311), for checks on the
    // sprite colours.
    std::array<uint8_t, 64000> from_main_sprite{};
    // Empty when the file held together; otherwise what was wrong with it
    // (size, load address, a sprite pointer outside the file, a switch code
    // the displayer would misuse, a sprite missing its re-arm write).
    std::string problem;
};

// Decodes the bytes of a .nuf file (load address included) by the memory
// map and the display model: screens chosen per line pair, the bitmap of
// the pair's VIC bank, sprite data at o(y) of the blocks that the screen's
// pointers select, and the switch rows k that change the main sprite
// colours from line 2k - 1 on and the bug colours from line 2k on.
NufDecoded decode_nuf(const std::string& file);

// The first data byte of line y in its sprite block, as the displayer's
// sprite timing lays the data out.
int nuf_sprite_offset(int y);

// The file with the displayer's code and tables blanked, so that pins hold
// the picture data whatever the displayer's bytes are.
std::string nuf_without_displayer(std::string nuf);

// Palette index of every pixel of a 320 x 200 bottom-up BMP written by
// kolvane; -1 for a colour outside the palette.
std::vector<int> bmp_colour_indices(const std::string& bmp, const kolvane::Palette& palette);

}  // namespace kolvane_test
