// The MUIFLI pipeline, in the order its tables depend on each other.
#include "io/picture_files.h"
#include "muifli/mui_layout.h"
#include "muifli/muifli.h"

namespace kolvane {

// The C64 memory image from $2100, a working area of its own.
static uint8_t mui_image[mui_image_size];

void convert_muifli(Converter& c) {
    // Six strips of 48 pixels from x 24; column block 39 has no sprite.
    c.sprite_area_end = 312;
    count_block_colours(c);
    if (c.settings.bruteforce_sprites)
        bruteforce_sprite_colours(c);
    else
        search_sprite_colours(c);
    choose_block_colours(c);
    render_bitmaps(c);
    render_muifli_result(c);
    find_rearm_slots(c);
    assemble_mui_image(c, mui_image);
    write_output_file(c, mui_image, mui_file_length);
}

}  // namespace kolvane
