// colour_distance of one pixel to a whole list of colours, four colours per
// SSE register. The weighted sum 19661 dr + 38666 dg + 7209 db is at most
// 255 x 65536 < 2^24, so single-precision floats hold every product and
// partial sum exactly, and truncating the sum / 65536 gives the same
// integer as the fixed-point shift.
#pragma once

#include <cstdint>

namespace kolvane {

typedef float FourFloats __attribute__((vector_size(16)));
typedef int32_t FourInts __attribute__((vector_size(16)));

constexpr int max_lane_colours = 84;  // the 81 mixes, padded to fours

struct ColourLanes {
    FourFloats red[max_lane_colours / 4];
    FourFloats green[max_lane_colours / 4];
    FourFloats blue[max_lane_colours / 4];
    int count;
    int vectors;
};

// Colours rgb[0..count-1]; the padding lanes lie far outside 0..255, so
// they are never the nearest.
inline void set_colour_lanes(ColourLanes& lanes, const int32_t (*rgb)[3], int count) {
    lanes.count = count;
    lanes.vectors = (count + 3) / 4;
    for (int n = 0; n < lanes.vectors * 4; ++n) {
        const bool real = n < count;
        lanes.red[n / 4][n % 4] = real ? static_cast<float>(rgb[n][0]) : 4096.0f;
        lanes.green[n / 4][n % 4] = real ? static_cast<float>(rgb[n][1]) : 4096.0f;
        lanes.blue[n / 4][n % 4] = real ? static_cast<float>(rgb[n][2]) : 4096.0f;
    }
}

inline FourInts lane_distances(const ColourLanes& lanes, int v, FourFloats r, FourFloats g, FourFloats b) {
    FourFloats dr = r - lanes.red[v], dg = g - lanes.green[v], db = b - lanes.blue[v];
    dr = dr < 0 ? -dr : dr;
    dg = dg < 0 ? -dg : dg;
    db = db < 0 ? -db : db;
    const FourFloats sum = (dr * 19661.0f + dg * 38666.0f) + db * 7209.0f;
    return __builtin_convertvector(sum * (1.0f / 65536.0f), FourInts);
}

inline FourFloats broadcast_channel(uint8_t v) {
    const float f = static_cast<float>(v);
    return FourFloats{f, f, f, f};
}

// All distances of pixel rgb, out[0..vectors*4-1] (the padding lanes too).
inline void all_lane_distances(const ColourLanes& lanes, const uint8_t* rgb, int32_t* out) {
    const FourFloats r = broadcast_channel(rgb[0]), g = broadcast_channel(rgb[1]), b = broadcast_channel(rgb[2]);
    for (int v = 0; v < lanes.vectors; ++v) {
        const FourInts d = lane_distances(lanes, v, r, g, b);
        for (int lane = 0; lane < 4; ++lane) out[v * 4 + lane] = d[lane];
    }
}

}  // namespace kolvane
