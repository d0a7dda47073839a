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
inline int32_t colour_distance(const Converter& c, int x, int y, int32_t r, int32_t g, int32_t b) {
    const uint8_t* p = c.working_picture.bytes + y * picture_row_bytes + x * 3;
    int32_t dr = p[0] > r ? p[0] - r : r - p[0];
    int32_t dg = p[1] > g ? p[1] - g : g - p[1];
    int32_t db = p[2] > b ? p[2] - b : b - p[2];
    return (dr * 19661 + dg * 38666 + db * 7209) >> 16;
}

void compute_dest_luminance(Converter& c);
void set_up_mixes(Converter& c);
void quantise_picture(Converter& c);
void analyse_pixel_colours(Converter& c);
void prepare_picture(Converter& c);
void dither_picture(Converter& c);
void compute_error_map(Converter& c);

}  // namespace kolvane
