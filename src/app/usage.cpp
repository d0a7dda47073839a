// The usage text, printed when kolvane is started without any argument.
#include <cstdio>

#include "app/command_line.h"

namespace kolvane {

// Prints the help to standard output, taking the defaults it shows from the Settings it is given.
// main calls it on a newly created converter, before any argument is parsed, so these are the
// values a run starts with. The option names are plain text here and are compared separately in
// parse_command_line, so a new or renamed option has to be changed in both places.
void print_usage(const Settings& s) {
    std::printf("Usage: kolvane <filename> [options]\n");
    std::printf("Converts a bmp-file to NUFLI.\n");
    // The default goes through output_type_name, so a changed starting value shows up here without
    // touching the text.
    std::printf("  --otype              outputtype: nufli, muifli,  bmp - default = %s\n", output_type_name(s.output_type));
    std::printf("  --flibug             renders also the flibug (nufli).\n");
    std::printf("  --multipass          renders teh flibug in multiple passes. Very slow!.\n");
    std::printf("  --itype              type input file can be ifli, drl or bmp - default = %s\n", input_type_name(s.input_type));
    std::printf("  --imode              how to render imported file: rastered, blended - default = %s\n", import_mode_name(s.import_mode));
    // Unlike its neighbours, this default is spelled out in the string and does not follow the
    // settings.
    std::printf("  -o                   output filename. Default \"output      .nuf\"\n");
    std::printf("  --prg                also writes <base>.prg: starts with RUN, unpacks itself and shows the picture (nufli, muifli).\n");
    // The default appears under its display name, such as "Pepto", while the option itself accepts
    // the lower-case spelling listed before it.
    std::printf("  --src-palette        palette used in source pic (bmp). use one of the following palettes: pepto, deekay - default = %s\n", s.source_palette_name);
    std::printf("  --dest-palette       transcode pic to given palette before conversion (bmp) or use this palette for conversion (muifli, nufli). one of the following palettes: pepto, deekay - default = %s\n", s.dest_palette_name);
    std::printf("  --solid              only use solid colors, no mixed colors.\n");
    std::printf("  --dither             spread each pixel's colour error to its neighbours (error diffusion).\n");
    std::printf("  -p                   prepare pic, so it fits better to c64-like colour gradients using dest-palette.\n");
    std::printf("  --no-truncate        don't truncate output filename length to 12 characters.\n");
    std::printf("  --block-sprite-col   don't use given color for sprites (NUFLI).\n");
    std::printf("  --shutup             how's about a sweet cup of shut the fuck up.\n");
    // The grouping exists only in this text: the parser accepts these options with whichever
    // output type is chosen, before or after --otype.
    std::printf("\nAdditional options for --otype muifli:\n");
    std::printf("  --bugcol             color of sprites covering the fli bug.\n");
    std::printf("  --2ink               allows separate ink colour for each frame.\n");
    std::printf("  --2paper             allows separate paper colour for each frame.\n");
    std::printf("  --2sprite            allows separate sprite colour for each frame.\n");
    std::printf("  --anything-goes      enables --2ink --2paper and --2sprites.\n");
    std::printf("  -b                   enables bruteforce detection of sprite colours, slow but better result.\n");
    std::printf("  -d                   deflicker pic.\n");
    std::printf("\nAdditional options prepare-mode -p:\n");
    // One decimal is printed, so a default of 1.46 would be shown as 1.5.
    std::printf("  --min                luminance of darkest color (0..2) - default = %.1f\n", s.min_luminance);
    std::printf("  --max                luminance of brightest color (0..2) - default = %.1f\n", s.max_luminance);
}

}  // namespace kolvane
