// The MUIFLI rendering with --dither: what each pixel pair can show, the
// error diffusion through it, and the refinement of the pairs for the eye.
#pragma once

#include <cstdint>

#include "muifli/muifli.h"
#include "nufli/dither_render.h"

namespace kolvane {

// What a pixel pair shows for one choice of codes, and the codes.
struct Look {
    uint8_t mix[2];  // perceived colour of each pixel: low colour * 16 + high colour
    uint8_t pair;    // the codes render_bitmaps is given: an entry of pair_table
    uint8_t slots;   // where each pixel's colour stands in PairLooks::mix, 4 bits each
    int slot(int i) const { return (slots >> (4 * i)) & 15; }
};

// The different looks of one pixel pair, in the order of the codes that
// first give them, and the different colours each pixel takes in them (the
// costs of a pixel's colours are worked out once for all looks). A pixel
// shows one of the nine combinations of the three roles in the two frames.
constexpr int max_pixel_colours = 9;
struct PairLooks {
    Look look[pair_table_size];
    uint8_t mix[2][max_pixel_colours];
    uint8_t count;
    uint8_t mix_count[2];
};

// The looks of every block line; with -d also those of the pairs at
// x mod 4 = 2 (the deflicker rules tell them apart from those at 0), kept
// apart so that conversions without -d leave them untouched. Block lines
// of the same colours (with -d also of the same line parity) have the same
// looks, and most of a picture's block lines share theirs with others: each
// band of lines works out its distinct looks once, and every block line
// points to its own. The colour of every perceived colour pair comes
// first: what a conversion uses of the tables lies together at their start.
constexpr int look_bands = 20;
struct MuifliDitherTables {
    double linear[256][3];  // source palette, linear light, by low * 16 + high
    Vec4 lanes[256];
    bool by_position;  // -d: the second set of looks is in use
    uint16_t look_index[2][picture_height][40];  // into distinct
    PairLooks distinct[2 * picture_height * 40];  // in the order the bands took them
};

// The looks of the pair at x on line y: every code pair whose shown colours
// the pixels may have (both real colours, an allowed mix outside the FLI
// bug, one colour with --solid), the least flickering codes of each look
// (the first in table order among equals). With -d the codes are judged
// as the deflicker rules turn them.
void pair_looks(const Converter& c, int x, int y, PairLooks& out);
inline const PairLooks& looks_at(const MuifliDitherTables& t, int x, int y) {
    return t.distinct[t.look_index[t.by_position ? (x >> 1) & 1 : 0][y][x >> 3]];
}

// The perceived colours (low * 16 + high) of any codes at x on line y, as
// the packed bits show them (after the deflicker rules with -d; no colour
// shows as colour 0).
struct ShownMixes {
    uint8_t mix[2];
};
ShownMixes shown_mixes(const Converter& c, int x, int y, CodePair codes);

// The set-up of the tables, on the workers.
void set_up_looks(const Converter& c, MuifliDitherTables& t, WorkerPool& workers);

// The codes of a pixel pair for render_bitmaps.
inline void store_pair_codes(Converter& c, int index, CodePair codes) {
    c.muifli.dither_code[index] = static_cast<uint8_t>(codes.first);
    c.muifli.dither_code[index + 1] = static_cast<uint8_t>(codes.second);
}
inline void store_pair_codes(Converter& c, int index, const Look& look) { store_pair_codes(c, index, pair_table[look.pair]); }

// Error diffusion, then `passes` passes of refinement; dither_code holds
// the codes of every pair, and the diffusion leaves the colour each pixel
// shows in tables.value for the refinement.
void diffuse_looks(Converter& c, const DitherFrame& frame, DitherTables& tables, const MuifliDitherTables& t);
void refine_looks(Converter& c, const DitherFrame& frame, DitherTables& tables, const MuifliDitherTables& t, int passes,
                  WorkerPool& workers);

}  // namespace kolvane
