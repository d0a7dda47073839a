// The settings of a conversion: what the command line asked for, with every
// automatic value resolved. Complete once parse_command_line returns;
// no step of the conversion changes them.
#pragma once

#include <cstdint>

namespace kolvane {

enum OutputType : int32_t { bmp = 0, nufli = 1, muifli = 2 };
enum InputType : int32_t { input_bmp = 0, ifli = 1, drl = 2 };
enum ImportMode : int32_t { blended = 0, rastered = 1 };

// R, G, B of each of the 16 C64 colours.
struct Palette {
    int32_t colour[16][3];
};

extern const Palette pepto;
extern const Palette deekay;

// blocked_sprite_colour when --block-sprite-col was not given: it equals no
// colour, not even "no colour" (-1).
constexpr int32_t no_blocked_colour = -3;

struct Settings {
    InputType input_type;
    OutputType output_type;
    int32_t mix_count;        // allowed colour mixes: always all 81
    bool two_paper;           // MUIFLI: paper chosen per frame (colours 0..15)
    bool two_ink;             // MUIFLI: ink chosen per frame
    bool two_sprite;          // MUIFLI: sprite colour chosen per frame
    const char* source_palette_name;
    const char* dest_palette_name;
    bool bruteforce_sprites;  // MUIFLI: the exhaustive sprite colour search
    bool prepare_colours;     // -p, and the input is a true-colour picture
    bool deflicker;           // MUIFLI
    ImportMode import_mode;
    bool solid_given;         // --solid was given (the settings report shows this)
    bool solid_only;          // only solid mixes: --solid, or NUFLI output
    bool multipass;           // NUFLI: the FLI-bug area in several passes
    bool no_truncate;
    bool render_flibug;       // NUFLI: the FLI-bug area is converted too
    int32_t blocked_sprite_colour;  // NUFLI: 0..15, or no_blocked_colour
    int32_t bug_colour;       // MUIFLI: colour of the sprites over the FLI bug
    bool quiet;
    bool dither;              // error-diffusion quantisation instead of nearest mix
    bool write_program;       // --prg: also a self-starting, packed <base>.prg
    // Workers of the searches, the calling thread included: before
    // resolve_settings as asked for (0 or less = automatic), then 1 or more.
    int32_t threads;
    double min_luminance;
    double max_luminance;
    Palette source_palette;
    Palette dest_palette;
};

// The defaults of every setting, resolved.
void set_default_settings(Settings& s);
// Resolves the automatic values, the one place that does: solid_only from
// --solid and the output type, prepare_colours off for imported C64
// pictures (already made of C64 colours), the mix count and the worker
// count. Called at the end of the command line; calling it again changes
// nothing.
void resolve_settings(Settings& s);

// The worker count that "automatic" stands for on this machine: one per
// core this process may use, up to the count that measured fastest on
// whole conversions. With idle helpers parked, 15 cores gave (medians of
// five photos, ms, 1/4/6/8/10/12/15 workers): default NUFLI
// 25.8/14.7/13.8/12.3/12.0/12.6/11.9, --flibug 25.0/16.3/15.0/15.8/15.3/
// 14.4/14.7, MUIFLI 27.2/13.6/12.7/11.6/10.7/10.8/10.7: flat from about ten
// on, so twelve keeps the best without engaging more threads on a larger
// machine than a 20 ms conversion can feed.
constexpr int fastest_worker_count = 12;
int automatic_worker_count();

// Printed names of the enumerations and of yes/no settings.
const char* output_type_name(int32_t t);
const char* input_type_name(int32_t t);
const char* import_mode_name(int32_t m);
const char* yes_no(int32_t v);  // "Yes" when v > 0

}  // namespace kolvane
