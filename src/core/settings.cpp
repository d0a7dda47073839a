// Built-in palettes, the defaults of every setting, their resolution and
// the printed names of the enumerations.
#include "core/settings.h"

#include "colour/colour.h"
#include "core/converter.h"
#include "core/helper_thread.h"
#include "core/zeroed_memory.h"

#include <cstdlib>
#include <new>

namespace kolvane {

// One R, G, B triple per colour number; both palettes keep the same order, because a colour number
// is looked up in whichever palette is set.
const Palette pepto = {{
    {0, 0, 0},       {255, 255, 255}, {104, 55, 43},   {112, 164, 178},
    {111, 61, 134},  {88, 141, 67},   {53, 40, 121},   {184, 199, 111},
    {111, 79, 37},   {67, 57, 0},     {154, 103, 89},  {68, 68, 68},
    {108, 108, 108}, {154, 210, 132}, {108, 94, 181},  {149, 149, 149},
}};

const Palette deekay = {{
    {0, 0, 0},       {255, 255, 255}, {133, 31, 2},    {101, 205, 168},
    {167, 59, 159},  {77, 171, 25},   {26, 12, 146},   {235, 227, 83},
    {169, 75, 2},    {68, 30, 0},     {210, 128, 116}, {70, 70, 70},
    {139, 139, 139}, {142, 246, 142}, {77, 145, 209},  {186, 186, 186},
}};

void set_default_settings(Settings& s) {
    s.input_type = input_bmp;
    s.output_type = nufli;
    s.two_paper = false;
    s.two_ink = false;
    s.two_sprite = false;
    s.source_palette_name = "Pepto";
    s.dest_palette_name = "Pepto";
    s.bruteforce_sprites = false;
    s.prepare_colours = false;
    s.deflicker = false;
    s.import_mode = rastered;
    s.solid_given = false;
    s.solid_only = false;
    s.multipass = false;
    s.no_truncate = false;
    s.render_flibug = false;
    s.blocked_sprite_colour = no_blocked_colour;
    s.bug_colour = 0;
    s.quiet = false;
    s.dither = false;
    s.write_program = false;
    s.threads = 0;
    s.min_luminance = 0.0;
    s.max_luminance = 1.0;
    s.source_palette = pepto;
    s.dest_palette = pepto;
    // Turns the threads value 0 into the automatic count and, as the default output is NUFLI, sets
    // solid_only to true. After a later change of output_type it has to run again, or solid_only
    // keeps the value for the old type.
    resolve_settings(s);
}

// The smaller of the usable cores and fastest_worker_count, so extra cores beyond that limit stay
// unused.
int automatic_worker_count() {
    const int cores = usable_cores();
    return cores < fastest_worker_count ? cores : fastest_worker_count;
}

void resolve_settings(Settings& s) {
    // NUFLI shows two colours per cell and line: mixes of two colours
    // would not survive the conversion.
    s.solid_only = s.solid_given || s.output_type == nufli;
    // Preparation applies to BMP input only. The request is overwritten here, so going back to BMP
    // input afterwards does not bring it back.
    if (s.input_type != input_bmp) s.prepare_colours = false;
    s.mix_count = mix_table_size;
    // Negative counts are treated like 0. A positive count is kept even above the number of cores,
    // so resolving twice does not change it.
    if (s.threads <= 0) s.threads = automatic_worker_count();
}

// As this form is noexcept, a null result makes the new expression yield null without constructing
// the record.
void* Converter::operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_zeroed(size); }

// A throwing operator new must not return null, because the new expression would construct the
// record there unchecked.
void* Converter::operator new(std::size_t size) {
    void* p = allocate_zeroed(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void Converter::operator delete(void* p, std::size_t size) noexcept { release_zeroed(p, size); }

Converter* create_converter() {
    // One zero-filled allocation; it lives until the process ends.
    Converter* c = new (std::nothrow) Converter;
    // fatal does not return, so c is valid from here on.
    if (c == nullptr) fatal("out of memory.\n");
    set_default_settings(c->settings);
    return c;
}

// A value outside the enumeration gives an empty string, not null, so the result can go straight
// to %s.
const char* output_type_name(int32_t t) {
    switch (t) {
        case bmp: return "bmp";
        case nufli: return "nufli";
        case muifli: return "muifli";
        default: return "";
    }
}

const char* input_type_name(int32_t t) {
    switch (t) {
        case input_bmp: return "bmp";
        case ifli: return "ifli";
        case drl: return "drl";
        default: return "";
    }
}

const char* import_mode_name(int32_t m) {
    switch (m) {
        case blended: return "blended";
        case rastered: return "rastered";
        default: return "";
    }
}

// Takes flags as well as numbers: zero and negative values both print as No.
const char* yes_no(int32_t v) { return v > 0 ? "Yes" : "No"; }

}  // namespace kolvane
