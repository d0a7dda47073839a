// The NUFLI pipeline, in the order its tables depend on each other.
#include <cstring>
#include <optional>

#include "colour/colour.h"
#include "core/worker_pool.h"
#include "core/zeroed_memory.h"
#include "io/picture_files.h"
#include "nufli/dither_render.h"
#include "nufli/nufli.h"

namespace kolvane {

void convert_nufli(Converter& c, WorkerPool& workers, DitherPass* pending) {
    uint8_t* image = c.nufli.image;
    std::memset(image, 0, nufli_image_size);
    // The dithered rendering's tables are megabytes, which the system
    // clears page by page as they are first touched, and its metric needs
    // only the dither aims and the photo: they are set up beside the colour
    // search, in the same batch.
    std::optional<ZeroedTables<DitherTables>> dither_tables;
    struct Early {
        Early(Converter& converter, const DitherFrame& f, DitherTables& t) : c(converter), frame(f), tables(t) {}
        Converter& c;
        DitherFrame frame;
        DitherTables& tables;
        DitherTableParts parts;
    };
    std::optional<Early> early;
    SearchProgress progress;
    SideTasks beside{dither_table_parts,
                     [](void* context, int n) {
                         Early& e = *static_cast<Early*>(context);
                         run_dither_table_part(e.c, e.frame, e.tables, e.parts, n);
                     },
                     nullptr};
    if (c.settings.dither) {
        dither_tables.emplace();
        early.emplace(c, dither_frame(c), **dither_tables);
        early->parts.prepare = c.settings.prepare_colours;
        // The diffusion follows the search down the picture, unless the
        // FLI-bug area's colours are searched after it.
        if (!c.settings.render_flibug) early->parts.search = &progress;
        beside.context = &*early;
    }
    if (!pending) analyse_pixel_colours(c.settings, c.pictures.working_picture, c.colours, workers);
    choose_sprite_colours(c, workers, pending, c.settings.dither ? &beside : nullptr, &progress);
    count_free_switches(c);
    if (c.settings.dither) {
        // Every pixel is decided in one pass of error diffusion over the
        // whole picture, once all colours are final.
        if (c.settings.render_flibug) convert_bug_area(c, workers);
        place_sprite_rearm(c);
        render_nufli_dithered(c, workers, **dither_tables, early->parts.search != nullptr);
    } else if (c.settings.render_flibug) {
        // The sprite area's colours are final and the FLI-bug search never
        // reads what drawing them writes: a helper draws them meanwhile.
        workers.post_side_job([](void* converter) { render_sprite_area(*static_cast<Converter*>(converter)); }, &c);
        convert_bug_area(c, workers);
        workers.finish_side_job();
        place_sprite_rearm(c);
        render_bug_area(c, workers);
    } else {
        place_sprite_rearm(c);
        render_nufli(c, workers);
    }
    assemble_nufli_image(c, image);
    write_output_file(c, workers, image, nufli_file_length);
}

}  // namespace kolvane
