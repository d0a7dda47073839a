// Copies the assembled displayer into a .mui memory image.
#include "displayer/muifli_displayer.h"

#include <cstring>

#include "displayer/muifli_displayer_bytes.h"

namespace kolvane {

namespace {
constexpr int image_base = 0x2100;
}

void copy_muifli_displayer(uint8_t* image_at_2100) {
    std::memcpy(image_at_2100 + muifli_displayer_part1_address - image_base, muifli_displayer_part1,
                muifli_displayer_part_size);
    std::memcpy(image_at_2100 + muifli_displayer_part2_address - image_base, muifli_displayer_part2,
                muifli_displayer_part_size);
}

void write_muifli_bug_colour(uint8_t* image_at_2100, int bug_colour) {
    uint8_t* table = image_at_2100 + muifli_register_table_address - image_base;
    table[0x21] = static_cast<uint8_t>(bug_colour);
    for (int reg = 0x27; reg <= 0x2f; ++reg) table[reg] = static_cast<uint8_t>(bug_colour);
}

}  // namespace kolvane
