// Copies the assembled displayer into a .mui memory image.
#include "displayer/muifli_displayer.h"

#include <cstring>

#include "displayer/muifli_displayer_bytes.h"
#include "muifli/mui_layout.h"

namespace kolvane {

void copy_muifli_displayer(uint8_t* image_at_2100) {
    std::memcpy(image_at_2100 + mui_displayer_part1 - mui_image_base, muifli_displayer_part1, mui_displayer_size);
    std::memcpy(image_at_2100 + mui_displayer_part2 - mui_image_base, muifli_displayer_part2, mui_displayer_size);
}

void write_muifli_bug_colour(uint8_t* image_at_2100, int bug_colour) {
    const uint8_t bug = static_cast<uint8_t>(bug_colour);
    image_at_2100[mui_register_entry(0xd021) - mui_image_base] = bug;
    for (int reg = 0xd027; reg <= 0xd02f; ++reg) image_at_2100[mui_register_entry(reg) - mui_image_base] = bug;
}

}  // namespace kolvane
