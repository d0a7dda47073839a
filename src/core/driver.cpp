// The run of one conversion: set-up, loading, the settings report,
// preparation and quantisation, the chosen output, the time report and the
// side files of the C64 converters.
#include <cstring>

#include "colour/colour.h"
#include "core/converter.h"
#include "io/picture_files.h"
#include "muifli/muifli.h"
#include "nufli/nufli.h"

namespace kolvane {

void print_settings_report(const Converter& c) {
    const Settings& s = c.settings;
    const bool mui = s.output_type == muifli;
    const bool nuf_or_bmp = s.output_type == nufli || s.output_type == bmp;
    report(c, "Conversion-settings:\n");
    report(c, "--------------------\n");
    report(c, "number of allowed color mixes: %d\n", s.mix_count);
    report(c, "c64-palette (source): %s\n", s.source_palette_name);
    report(c, "c64-palette (destination): %s\n", s.dest_palette_name);
    report(c, "preparing colors: %s\n", yes_no(s.prepare_colours));
    if (s.dither) report(c, "error diffusion (dither): %s\n", yes_no(s.dither));
    if (mui) {
        report(c, "2ink-mode: %s\n", yes_no(s.two_ink));
        report(c, "2paper-mode: %s\n", yes_no(s.two_paper));
        report(c, "2sprite-mode: %s\n", yes_no(s.two_sprite));
        report(c, "deflickering: %s\n", yes_no(s.deflicker));
        report(c, "bruteforcing: %s\n", yes_no(s.bruteforce_sprites));
    }
    if (nuf_or_bmp) {
        if (s.blocked_sprite_colour >= 0)
            report(c, "blocking sprite color: %d\n", s.blocked_sprite_colour);
        report(c, "render flibug: %s\n", yes_no(s.render_flibug));
        report(c, "multipass: %s\n", yes_no(s.multipass));
    }
    report(c, "only use solid colors: %s\n", yes_no(s.solid_only));
    report(c, "input name (%s - %s): %s\n", input_type_name(s.input_type),
           import_mode_name(s.import_mode), c.input_name.c_str());
    report(c, "base name: %s\n", c.base_name.c_str());
    report(c, "output file (%s): %s\n", output_type_name(s.output_type), c.output_name.c_str());
    report(c, "result name: %s\n", c.result_name.c_str());
    report(c, "errormap name: %s\n", c.errormap_name.c_str());
    if (mui) report(c, "flickmap name: %s\n", c.flickermap_name.c_str());
    report(c, "\n");
    report(c, "Conversion-progress:\n");
    report(c, "--------------------\n\n");
}

static void write_side_files(Converter& c) {
    compute_error_map(c);
    write_picture_bmp(c, c.errormap_name, c.error_picture);
    write_picture_bmp(c, c.result_name, c.result_picture);
}

void run_conversion(Converter& c) {
    Settings& s = c.settings;
    take_start_time();
    set_up_conversion(c);
    // The helpers start while the picture is read: a new thread takes a
    // while before it runs.
    start_helpers_now(c.workers);

    if (s.input_type == input_bmp)
        read_picture_file(c, c.input_name);
    else
        import_c64_picture(c, c.input_name);

    std::memcpy(c.working_picture.bytes, c.source_picture.bytes, picture_bytes);
    print_settings_report(c);
    // Before any work on the picture and before anything is written.
    check_output_names(c);

    if (s.solid_only == -1) s.solid_only = s.output_type == nufli ? 1 : 0;
    if (s.prepare_colours) prepare_picture(c);
    if (s.dither)
        dither_picture(c);
    else
        quantise_picture(c);

    switch (s.output_type) {
        case bmp:
            write_bmp_output(c);
            report_calc_time(c);
            break;
        case nufli:
            convert_nufli(c);
            report_calc_time(c);
            write_side_files(c);
            break;
        case muifli:
            convert_muifli(c);
            report_calc_time(c);
            write_picture_bmp(c, c.flickermap_name, c.flicker_picture);
            write_side_files(c);
            break;
    }
    stop_workers(c.workers);
}

}  // namespace kolvane
