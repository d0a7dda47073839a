// Test support: a .mui file of pseudo-random picture data (both frames:
// bitmaps, screens, sprite data, sprite colours, bug_colour) whose sprite
// colour tables give each frame a chosen number of re-arm slots, with the
// C64 memory the displayer should leave after its start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvane_test {

struct SyntheticMui {
    std::string file;               // load address and 44032 bytes
    std::vector<uint8_t> memory;    // 64 KB by address: frame f's map at $8000 f
    int bug_colour = 0;
};

// slots: 0..7 per frame (7: with more equal neighbours than slots).
SyntheticMui make_synthetic_mui(int slots0, int slots1, uint32_t seed);

}  // namespace kolvane_test
