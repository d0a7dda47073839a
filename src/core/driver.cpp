// One conversion around the loading of its picture: the set-up before it,
// and after it the settings report, preparation and quantisation, the
// chosen output, the time report and the side files of the C64 converters.
#include <cstring>
#include <memory>

#include "colour/colour.h"
#include "colour/dither_pass.h"
#include "core/converter.h"
#include "io/picture_files.h"
#include "muifli/muifli.h"
#include "nufli/nufli.h"

namespace kolvane {

void print_settings_report(const Converter& c) {
    const Settings& s = c.settings;
    const bool mui = s.output_type == muifli;
    const bool nuf_or_bmp = s.output_type == nufli || s.output_type == bmp;
    report(s, "Conversion-settings:\n");
    report(s, "--------------------\n");
    report(s, "number of allowed color mixes: %d\n", s.mix_count);
    report(s, "c64-palette (source): %s\n", s.source_palette_name);
    report(s, "c64-palette (destination): %s\n", s.dest_palette_name);
    report(s, "preparing colors: %s\n", yes_no(s.prepare_colours));
    if (s.dither) report(s, "error diffusion (dither): %s\n", yes_no(s.dither));
    if (mui) {
        report(s, "2ink-mode: %s\n", yes_no(s.two_ink));
        report(s, "2paper-mode: %s\n", yes_no(s.two_paper));
        report(s, "2sprite-mode: %s\n", yes_no(s.two_sprite));
        report(s, "deflickering: %s\n", yes_no(s.deflicker));
        report(s, "bruteforcing: %s\n", yes_no(s.bruteforce_sprites));
    }
    if (nuf_or_bmp) {
        if (s.blocked_sprite_colour >= 0)
            report(s, "blocking sprite color: %d\n", s.blocked_sprite_colour);
        report(s, "render flibug: %s\n", yes_no(s.render_flibug));
        report(s, "multipass: %s\n", yes_no(s.multipass));
    }
    report(s, "only use solid colors: %s\n", yes_no(s.solid_given));
    report(s, "input name (%s - %s): %s\n", input_type_name(s.input_type),
           import_mode_name(s.import_mode), c.names.input_name.c_str());
    report(s, "base name: %s\n", c.names.base_name.c_str());
    report(s, "output file (%s): %s\n", output_type_name(s.output_type), c.names.output_name.c_str());
    report(s, "result name: %s\n", c.names.result_name.c_str());
    report(s, "errormap name: %s\n", c.names.errormap_name.c_str());
    if (mui) report(s, "flickmap name: %s\n", c.names.flickermap_name.c_str());
    if (s.write_program) report(s, "program name: %s\n", c.names.program_name.c_str());
    report(s, "\n");
    report(s, "Conversion-progress:\n");
    report(s, "--------------------\n\n");
}

void stage_side_files(const Settings& s, Pictures& p, int first_line, int end_line) {
    error_map_lines(p, first_line, end_line, p.error_totals);
    if (s.output_type == muifli) stage_bmp_rows(p.flicker_picture, p.bmp_staging[0], first_line, end_line);
    stage_bmp_rows(p.error_picture, p.bmp_staging[1], first_line, end_line);
    stage_bmp_rows(p.result_picture, p.bmp_staging[2], first_line, end_line);
}

// The side files of the C64 converters: for MUIFLI the flicker map, then
// the error map with its report, and the result picture. The workers
// compute the error map and stage all three files' pixel data in one pass
// (MUIFLI's already did, while drawing the result); the files are then
// written in their order.
static void write_side_files(Converter& c, WorkerPool& workers) {
    const Settings& s = c.settings;
    Pictures& p = c.pictures;
    if (!p.side_files_staged)
        run_over_lines(workers, [&](int first_line, int end_line) { stage_side_files(s, p, first_line, end_line); });
    if (s.output_type == muifli) write_staged_bmp(c, c.names.flickermap_name, p.bmp_staging[0]);
    report_error_map(s, p.error_totals);
    write_staged_bmp(c, c.names.errormap_name, p.bmp_staging[1]);
    write_staged_bmp(c, c.names.result_name, p.bmp_staging[2]);
}

TimeStamp begin_conversion(Converter& c, WorkerPool& workers) {
    const TimeStamp start = take_time_stamp();
    workers.start(c.settings.threads);
    set_up_conversion(c);
    // The helpers start while the picture is read: a new thread takes a
    // while before it runs.
    workers.start_helpers_now();
    return start;
}

void convert_source_picture(Converter& c, WorkerPool& workers, const TimeStamp& start) {
    const Settings& s = c.settings;
    Pictures& p = c.pictures;
    // The working picture starts as a copy of the source picture; when
    // nothing changes it before quantisation, the quantisation's workers
    // read the source picture instead and write the working picture in one
    // pass.
    const bool copy_first = s.prepare_colours || s.dither;
    if (copy_first) std::memcpy(p.working_picture.bytes, p.source_picture.bytes, picture_bytes);
    print_settings_report(c);
    // Before any work on the picture and before anything is written.
    check_output_names(c);

    if (s.prepare_colours) prepare_picture(s, p.working_picture);
    // The error diffusion goes from the top line down on one thread; the
    // NUFLI search starts on the first lines while it runs.
    std::unique_ptr<DitherPass> pending;
    if (s.dither && s.output_type == nufli) {
        pending.reset(new DitherPass);  // a failure ends in "out of memory"
        begin_dither(s, p, workers, any_mix, *pending);
    } else if (s.dither) {
        dither_picture(s, p, workers, s.output_type == muifli ? muifli_search_widest_mix : any_mix);
    } else {
        quantise_picture(s, copy_first ? p.working_picture : p.source_picture, p.working_picture, workers);
    }

    switch (s.output_type) {
        case bmp:
            write_bmp_output(c);
            report_calc_time(s, start);
            break;
        case nufli:
            convert_nufli(c, workers, pending.get());
            report_calc_time(s, start);
            write_side_files(c, workers);
            break;
        case muifli:
            convert_muifli(c, workers);
            report_calc_time(s, start);
            write_side_files(c, workers);
            break;
    }
    workers.stop();
}

}  // namespace kolvane
