// Built-in palettes, the defaults of every setting and the printed names of
// the enumerations.
#include "core/converter.h"
#include "core/zeroed_memory.h"

#include <cstdlib>
#include <new>

namespace kolvane {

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
    s.mix_count = 0;
    s.two_paper = -1;
    s.two_ink = -1;
    s.two_sprite = -1;
    s.source_palette_name = "Pepto";
    s.dest_palette_name = "Pepto";
    s.bruteforce_sprites = 0;
    s.prepare_colours = 0;
    s.deflicker = 0;
    s.import_mode = rastered;
    s.solid_only = -1;
    s.multipass = 0;
    s.no_truncate = 0;
    s.render_flibug = 0;
    s.blocked_sprite_colour = -3;
    s.bug_colour = 0;
    s.quiet = 0;
    s.dither = 0;
    s.write_program = 0;
    s.threads = 0;
    s.min_luminance = 0.0;
    s.max_luminance = 1.0;
    s.source_palette = pepto;
    s.dest_palette = pepto;
}

void* Converter::operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_zeroed(size); }

void* Converter::operator new(std::size_t size) {
    void* p = allocate_zeroed(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void Converter::operator delete(void* p, std::size_t size) noexcept { release_zeroed(p, size); }

Converter* create_converter() {
    // One zero-filled allocation; it lives until the process ends.
    Converter* c = new (std::nothrow) Converter;
    if (c == nullptr) fatal("out of memory.\n");
    set_default_settings(c->settings);
    return c;
}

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

const char* yes_no(int32_t v) { return v > 0 ? "Yes" : "No"; }

}  // namespace kolvane
