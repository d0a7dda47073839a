// The MUIFLI pipeline, in the order its tables depend on each other.
#include "io/picture_files.h"
#include "muifli/muifli.h"

namespace kolvane {

void convert_muifli(Converter& c, WorkerPool&) {
    // Six strips of 48 pixels from x 24; column block 39 has no sprite.
    c.muifli.sprite_area_end = 312;
    count_block_colours(c);
    if (c.settings.bruteforce_sprites)
        bruteforce_sprite_colours(c);
    else
        search_sprite_colours(c);
    choose_block_colours(c);
    render_bitmaps(c);
    render_muifli_result(c);
    find_rearm_slots(c);
    assemble_mui_image(c, c.muifli.image);
    write_output_file(c, c.muifli.image, mui_file_length);
}

}  // namespace kolvane
