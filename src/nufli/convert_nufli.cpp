// The NUFLI pipeline, in the order its tables depend on each other.
#include <cstring>

#include "colour/colour.h"
#include "core/worker_pool.h"
#include "io/picture_files.h"
#include "nufli/nufli.h"

namespace kolvane {

// The C64 memory image from $2000, a working area of its own.
static uint8_t nufli_image[nufli_image_size];

void convert_nufli(Converter& c) {
    std::memset(nufli_image, 0, sizeof nufli_image);
    analyse_pixel_colours(c);
    choose_sprite_colours(c);
    count_free_switches(c);
    if (c.settings.dither) {
        // Every pixel is decided in one pass of error diffusion over the
        // whole picture, once all colours are final.
        if (c.settings.render_flibug) convert_bug_area(c);
        place_sprite_rearm(c);
        render_nufli_dithered(c);
    } else if (c.settings.render_flibug) {
        // The sprite area's colours are final and the FLI-bug search never
        // reads what drawing them writes: a helper draws them meanwhile.
        post_side_job(c.workers, [](void* converter) { render_sprite_area(*static_cast<Converter*>(converter)); }, &c);
        convert_bug_area(c);
        finish_side_job(c.workers);
        place_sprite_rearm(c);
        render_bug_area(c);
    } else {
        place_sprite_rearm(c);
        render_nufli(c);
    }
    assemble_nufli_image(c, nufli_image);
    write_output_file(c, nufli_image, nufli_file_length);
}

}  // namespace kolvane
