// The MUIFLI pipeline, in the order its tables depend on each other.
#include "io/picture_files.h"
#include "muifli/muifli.h"
#include "muifli/pair_costs.h"

namespace kolvane {

void convert_muifli(Converter& c, WorkerPool& workers) {
    // Six strips of 48 pixels from x 24; column block 39 has no sprite.
    c.muifli.sprite_area_end = 312;
    build_pair_costs(c, workers);
    if (!c.settings.bruteforce_sprites && !c.settings.dither) {
        search_and_render(c, workers);
    } else {
        count_block_colours(c, workers);
        if (c.settings.bruteforce_sprites)
            bruteforce_sprite_colours(c, workers);
        else
            search_sprite_colours(c, workers);
        choose_block_colours(c, workers);
        if (c.settings.dither) diffuse_pixel_codes(c, workers);
        render_frames(c, workers);  // render_bitmaps, then render_muifli_result
    }
    find_rearm_slots(c);
    assemble_mui_image(c, c.muifli.image);
    write_output_file(c, workers, c.muifli.image, mui_file_length);
}

}  // namespace kolvane
