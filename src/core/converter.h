// The one state record of a conversion and the declarations every part of
// kolvane shares. A conversion is a sequence of plain functions over this
// record; nothing else holds state beyond the few working areas named below.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

#include "core/worker_pool.h"

namespace kolvane {

constexpr int picture_width = 320;
constexpr int picture_height = 200;
constexpr int picture_row_bytes = picture_width * 3;
constexpr int picture_bytes = picture_row_bytes * picture_height;
constexpr int pixel_count = picture_width * picture_height;

enum OutputType : int32_t { bmp = 0, nufli = 1, muifli = 2 };
enum InputType : int32_t { input_bmp = 0, ifli = 1, drl = 2 };
enum ImportMode : int32_t { blended = 0, rastered = 1 };

// R, G, B of each of the 16 C64 colours.
struct Palette {
    int32_t colour[16][3];
};

extern const Palette pepto;
extern const Palette deekay;

// 320 x 200 pixels, R, G, B, rows from the top.
struct RgbPicture {
    uint8_t bytes[picture_bytes];
};

// The per-frame working storage of the converters; NUFLI uses frame 0.
struct FrameBuffers {
    int32_t ink[8000];        // 200 lines x 40 columns
    int32_t paper[8000];      // 200 lines x 40 columns
    int32_t sprite[1212];     // 200 lines x 6 strips, plus 12 spare entries
    uint8_t bitmap[8192];     // C64 bitmap order
    uint8_t sprite_bytes[3600];  // 200 lines x 18 bytes
    uint8_t screen[4000];
    uint8_t colour_ram[1200];
};

struct Settings {
    InputType input_type;
    OutputType output_type;
    int32_t mix_count;
    int32_t two_paper;
    int32_t two_ink;
    int32_t two_sprite;
    const char* source_palette_name;
    const char* dest_palette_name;
    int32_t bruteforce_sprites;
    int32_t prepare_colours;
    int32_t deflicker;
    ImportMode import_mode;
    int32_t solid_only;
    int32_t multipass;
    int32_t no_truncate;
    int32_t render_flibug;
    int32_t blocked_sprite_colour;
    int32_t bug_colour;
    int32_t quiet;
    int32_t dither;      // error-diffusion quantisation instead of nearest mix
    int32_t threads;     // worker threads for the searches; 0 = all cores
    double min_luminance;
    double max_luminance;
    Palette source_palette;
    Palette dest_palette;
};

// NUFLI switch tables: six register writes per display row, rows 0..100.
struct SwitchTables {
    int32_t value[101][6];   // switch value codes, 255 = not set
    int32_t free[101][6];    // 1 = free, 0 = taken
    int32_t free_count[101];
    int32_t free_colour_count[101];
    int32_t free_work[101];
    int32_t lower_free;
};

struct Converter {
    // Colour model working storage.
    int32_t pixel_colour_distance[pixel_count][16];
    int32_t block_colour_count[picture_height][40][16];

    // NUFLI working tables (frame 0 of frame_buffers holds ink, paper,
    // sprite colours, bitmap and sprite bytes).
    int32_t pixel_source[pixel_count];
    int32_t bug_hires_bytes[picture_height][3];
    int32_t bug_multi_bytes[picture_height][3];
    SwitchTables switches;

    FrameBuffers frame_buffers[2];
    int32_t line_tables[2][4][201];

    // With --dither: the colour each pixel aims at, in linear light of the
    // source palette's space, as the quantiser's error diffusion worked it
    // out; the NUFLI rendering diffuses against it once more.
    double dither_aim[pixel_count][3];

    // The five pictures of a conversion.
    RgbPicture source_picture;
    RgbPicture working_picture;
    RgbPicture error_picture;
    RgbPicture flicker_picture;
    RgbPicture result_picture;

    // Colour mixes and luminance of the destination palette.
    int32_t mix_red[81];
    int32_t mix_green[81];
    int32_t mix_blue[81];
    int32_t dest_luminance[16];
    int32_t mix_index[16][16];

    int32_t input_width;
    int32_t input_height;
    int32_t sprite_area_end;
    int32_t input_bytes_per_pixel;

    std::string directory_name;
    std::string input_name;
    std::string base_name;
    std::string result_name;
    std::string errormap_name;
    std::string flickermap_name;
    std::string output_name;
    bool output_name_given;  // -o was used, even with an empty name

    uint8_t rearm_line[2][8];
    uint8_t rearm_offset[2][8];

    std::FILE* output_stream;

    Settings settings;

    // The worker threads of the conversion's searches (core/parallel.h);
    // sized by set_up_conversion, not part of what a conversion computes.
    mutable WorkerPool workers;

    // The record comes from fresh zero-filled pages (core/zeroed_memory), so
    // the megabytes of tables cost nothing until they are used.
    // create_converter asks for it with `new Converter` (no
    // value-initialisation, which would clear them all again byte by byte).
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;
};

// NUFLI views into the frame buffers.
inline int32_t* ink_colour(Converter& c) { return c.frame_buffers[0].ink; }
inline int32_t* paper_colour(Converter& c) { return c.frame_buffers[0].paper; }
inline int32_t* sprite_colour(Converter& c) { return c.frame_buffers[0].sprite; }
inline uint8_t* nufli_bitmap(Converter& c) { return c.frame_buffers[0].bitmap; }
inline uint8_t* sprite_bytes(Converter& c) { return c.frame_buffers[0].sprite_bytes; }
// bug_register_colour[r][y] lives in frame 0 of the line tables.
inline int32_t (&bug_register_colour(Converter& c))[4][201] { return c.line_tables[0]; }

// Creation: a zero-filled record with the defaults of every setting.
Converter* create_converter();
void set_default_settings(Settings& s);

// Printed names of the enumerations and of yes/no settings.
const char* output_type_name(int32_t t);
const char* input_type_name(int32_t t);
const char* import_mode_name(int32_t m);
const char* yes_no(int32_t v);

// Messages: fatal ends the process with status 2, warn lets it go on.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warn(const char* message);

// Prints to standard output unless the conversion is quiet.
void report(const Converter& c, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The driver and its parts.
void run_conversion(Converter& c);
void set_up_conversion(Converter& c);
void print_settings_report(const Converter& c);
void take_start_time();
void report_calc_time(const Converter& c);

}  // namespace kolvane
