// Test support: shows a .mui file as the C64 would, from its bytes alone
// and without the converter's layout code, so that tests can hold the
// result picture and the flicker map against the file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/converter.h"

namespace kolvane_test {

struct MuiDecoded {
    // Palette index of every pixel in frame 0 and frame 1, index y * 320 + x.
    std::array<std::array<int, 64000>, 2> colour{};
    // Empty when the file held together; otherwise what was wrong with it
    // (size, load address, a re-arm slot the displayer would misuse, a
    // pointer to an empty block).
    std::string problem;
};

// Decodes the bytes of a .mui file (load address included): frame 1's top
// moved back to $CD00, screens per line pair, the bitmap of the pair's VIC
// bank, sprite rows at the row counter of each line in the blocks that the
// screen's pointers select, sprite colours per record with the re-arm
// writes that take the place of repeated colour writes.
MuiDecoded decode_mui(const std::string& file);

// The file with both displayer parts blanked ($3000..$32FF and
// $B000..$B2FF), so that pins hold the picture data whatever the
// displayer's bytes are.
std::string mui_without_displayer(std::string mui);

// The two frames averaged per channel, as a 320 x 200 bottom-up BMP's
// pixel data would hold them: B, G, R per pixel, bottom row first.
std::string mui_average_pixels(const MuiDecoded& decoded, const kolvane::Palette& palette);

// The flicker map of the two frames: per pixel pair, how much the mean
// luminance differs between the frames, in the same BMP pixel order.
std::string mui_flicker_pixels(const MuiDecoded& decoded, const kolvane::Palette& palette);

}  // namespace kolvane_test
