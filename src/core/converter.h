// The one state record of a conversion and the declarations every part of
// kolvane shares. A conversion is a sequence of plain functions over this
// record. The record is composed of parts by lifetime and owner: the
// settings, read-only once the command line is parsed; the file names; the
// colour model's tables; the pictures; the per-frame buffers both
// converters use; and the working tables of each converter. A step that
// needs only some parts takes those. Nothing else holds state but the
// worker pool, which run_conversion is handed and passes to the steps that
// spread their work over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "core/picture.h"
#include "core/settings.h"
#include "core/worker_pool.h"
#include "muifli/muifli_tables.h"
#include "nufli/nufli_tables.h"

namespace kolvane {

// The input's name and the names of every file a conversion writes.
struct FileNames {
    std::string directory_name;
    std::string input_name;
    std::string base_name;
    std::string result_name;
    std::string errormap_name;
    std::string flickermap_name;
    std::string program_name;  // the --prg file
    std::string output_name;
    bool output_name_given;  // -o was used, even with an empty name
};

// Tables of the colour model: the mixes and luminance of the destination
// palette (set up before the picture is loaded) and the per-pixel analysis
// that both converters read.
struct ColourModel {
    int32_t pixel_colour_distance[pixel_count][16];
    int32_t block_colour_count[picture_height][40][16];
    int32_t mix_red[81];
    int32_t mix_green[81];
    int32_t mix_blue[81];
    int32_t dest_luminance[16];
    int32_t mix_index[16][16];
};

// The totals of the error map, per line, so that lines can be worked out
// side by side.
struct ErrorTotals {
    int64_t line_sum[picture_height];
    int32_t line_erroneous[picture_height];
};

// The five pictures of a conversion and what the loader saw of the input.
struct Pictures {
    RgbPicture source_picture;   // the input as loaded
    RgbPicture working_picture;  // prepared and quantised: what is matched against
    RgbPicture error_picture;
    RgbPicture flicker_picture;  // MUIFLI only
    RgbPicture result_picture;   // what the C64 shows
    int32_t input_width;
    int32_t input_height;
    int32_t input_bytes_per_pixel;
    // The BMP writer's pixel data in file order: one picture, or the three
    // side files of a C64 conversion, staged side by side before they are
    // written one after the other.
    uint8_t bmp_staging[3][picture_bytes];
    // The error map and the staged side files are ready (with their totals)
    // before the files are written: MUIFLI makes them in the pass that draws
    // its result picture, otherwise the driver makes them when the
    // converter has finished.
    bool side_files_staged;
    ErrorTotals error_totals;
    // With --dither: the colour each pixel aims at, in linear light of the
    // source palette's space, as the quantiser's error diffusion worked it
    // out; the NUFLI rendering diffuses against it once more.
    double dither_aim[pixel_count][3];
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

struct ConverterFrames {
    FrameBuffers frame_buffers[2];
    int32_t line_tables[2][4][201];
};

struct Converter {
    ColourModel colours;
    Pictures pictures;
    ConverterFrames frames;
    NufliTables nufli;
    MuifliTables muifli;
    // Last, so that the command line, which fills them before it is known
    // which converter runs, touches only the record's last 2 MB: the NUFLI
    // tables before them can still be given large pages (set_up_conversion).
    Settings settings;
    FileNames names;

    // The record comes from fresh zero-filled pages (core/zeroed_memory), so
    // the megabytes of tables cost nothing until they are used.
    // create_converter asks for it with `new Converter` (no
    // value-initialisation, which would clear them all again byte by byte).
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;
};

// NUFLI views into the frame buffers.
inline int32_t* ink_colour(Converter& c) { return c.frames.frame_buffers[0].ink; }
inline int32_t* paper_colour(Converter& c) { return c.frames.frame_buffers[0].paper; }
inline int32_t* sprite_colour(Converter& c) { return c.frames.frame_buffers[0].sprite; }
inline uint8_t* nufli_bitmap(Converter& c) { return c.frames.frame_buffers[0].bitmap; }
inline uint8_t* sprite_bytes(Converter& c) { return c.frames.frame_buffers[0].sprite_bytes; }
// bug_register_colour[r][y] lives in frame 0 of the line tables.
inline int32_t (&bug_register_colour(Converter& c))[4][201] { return c.frames.line_tables[0]; }

// Creation: a zero-filled record with the defaults of every setting.
Converter* create_converter();

// Messages: fatal ends the process with status 2, warn lets it go on.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void warn(const char* message);

// Prints to standard output unless the conversion is quiet.
void report(const Settings& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The progress lines of a step, before + n + after for n = first, first +
// step .. last, printed at once: the same bytes as a report of each, made
// without formatting hundreds of them one by one.
void report_numbered_lines(const Settings& s, const char* before, const char* after, int first, int last, int step);
// Appends the decimal digits of n (as %d prints them).
void append_number(std::string& text, int n);

// The wall-clock time a conversion started, for the elapsed-time report.
struct TimeStamp {
    long seconds;
    long milliseconds;  // 0..999
};
TimeStamp take_time_stamp();

// The driver and its parts. The pool's size is taken from the settings.
// run_conversion is begin_conversion, the loading of the input into
// source_picture, then convert_source_picture with the time stamp that
// begin_conversion took.
void run_conversion(Converter& c, WorkerPool& workers);
TimeStamp begin_conversion(Converter& c, WorkerPool& workers);
// The error map of lines first_line..end_line - 1 with its totals, and the
// pixel data of those lines of the side files (the flicker map for MUIFLI,
// the error map, the result picture) in file order.
void stage_side_files(const Settings& s, Pictures& p, int first_line, int end_line);
void convert_source_picture(Converter& c, WorkerPool& workers, const TimeStamp& start);
void set_up_conversion(Converter& c);
void print_settings_report(const Converter& c);
void report_calc_time(const Settings& s, const TimeStamp& start);

}  // namespace kolvane
