// Copies the assembled displayer into a .mui memory image.
#include "displayer/muifli_displayer.h"

#include "displayer/muifli_displayer_layout.h"

namespace kolvane {

void copy_muifli_displayer(uint8_t* image_at_2100) {
    copy_regions(muifli_displayer::regions, image_at_2100, muifli_displayer::image_start);
}

void write_muifli_bug_colour(uint8_t* image_at_2100, int bug_colour) {
    uint8_t* table = image_at_2100 + muifli_displayer::register_table - muifli_displayer::image_start;
    table[0x21] = static_cast<uint8_t>(bug_colour);  // $D021
    for (int reg = 0x27; reg <= 0x2f; ++reg) table[reg] = static_cast<uint8_t>(bug_colour);
}

}  // namespace kolvane
