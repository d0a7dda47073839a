// The colour model: distance, luminance, the allowed colour mixes,
// quantisation, per-pixel analysis, preparation and the error map.
#pragma once

#include <cstdint>

#include "core/converter.h"

namespace kolvane {

struct ColourMix {
    int32_t first;
    int32_t second;
};

constexpr int mix_table_size = 81;
extern const ColourMix mix_table[mix_table_size];

// Weighted mean absolute difference (0.3 R, 0.59 G, 0.11 B in 16-bit fixed
// point) between working-picture pixel (x, y) and the colour r, g, b: 0..255.
inline int32_t colour_distance(const RgbPicture& working, int x, int y, int32_t r, int32_t g, int32_t b) {
    const uint8_t* p = working.bytes + y * picture_row_bytes + x * 3;
    int32_t dr = p[0] > r ? p[0] - r : r - p[0];
    int32_t dg = p[1] > g ? p[1] - g : g - p[1];
    int32_t db = p[2] > b ? p[2] - b : b - p[2];
    return (dr * 19661 + dg * 38666 + db * 7209) >> 16;
}

// The set-up of the tables: dest_luminance, the mix colours and mix_index.
void compute_dest_luminance(const Palette& dest, ColourModel& m);
void set_up_mixes(const Settings& s, ColourModel& m);
// The working picture in allowed mixes: the nearest one of each pixel of
// `from` (the working picture itself, or the source picture when nothing
// came between), or with --dither error diffusion.
void quantise_picture(const Settings& s, const RgbPicture& from, RgbPicture& working, WorkerPool& workers);
// Reads the input's size from the pictures, rewrites the working picture.
// The aims are those of every allowed mix; the working picture may be
// drawn from the mixes whose two colours lie at most widest_mix apart
// (CIELAB difference in the source palette) only.
constexpr double any_mix = 1e9;
void dither_picture(const Settings& s, Pictures& p, WorkerPool& workers, double widest_mix = any_mix);
// pixel_colour_distance and block_colour_count from the working picture.
void analyse_pixel_colours(const Settings& s, const RgbPicture& working, ColourModel& m, WorkerPool& workers);
// The same for the pixels x_first..x_end - 1 of line y, x_first and x_end
// on cell edges (multiples of 8): the whole picture in such spans gives
// the same tables.
void analyse_pixel_span(const Settings& s, const RgbPicture& working, ColourModel& m, int y, int x_first, int x_end);
void prepare_picture(const Settings& s, RgbPicture& working);
// error_picture from the working and the result picture, and its report.
void compute_error_map(const Settings& s, Pictures& p, WorkerPool& workers);
// The same in two steps: the error map of lines first_line..end_line - 1
// with their totals, and the report of the totals of all lines.
void error_map_lines(Pictures& p, int first_line, int end_line, ErrorTotals& totals);
void report_error_map(const Settings& s, const ErrorTotals& totals);

}  // namespace kolvane
