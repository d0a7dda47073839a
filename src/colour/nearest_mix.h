// Quantisation's search for the nearest allowed mix, sixteen pixels at a
// time in two vectors: each vector lane is a pixel, and the candidates are
// tried one after the other in table order, so that every lane keeps the
// first candidate of its smallest colour_distance, as the plain loop over
// the mixes does.
//
// The weighted sum 19661 dr + 38666 dg + 7209 db is at most 255 x 65536 <
// 2^24, so single-precision floats hold every product and partial sum
// exactly (whether or not the compiler fuses a multiply and an add), and
// truncating the sum / 65536 gives the same integer as the fixed-point
// shift.
#pragma once

#include <cstdint>

namespace kolvane {

constexpr int max_mix_candidates = 81;

// The mixes that may be chosen, in table order: the colour each is matched
// as (source palette) and the colour written for it (destination palette).
struct MixCandidates {
    float red[max_mix_candidates];
    float green[max_mix_candidates];
    float blue[max_mix_candidates];
    uint8_t written[max_mix_candidates][3];
    int count;
};

// Replaces each of `pixels` R, G, B pixels of `from` (a multiple of 16) by
// the written colour of its nearest candidate, into `to`; from and to may
// be the same.
void quantise_pixels(const MixCandidates& m, const uint8_t* from, uint8_t* to, int pixels);
// Its two copies: plain SSE2, and with AVX2 and FMA where the processor has
// them (quantise_pixels picks that one then).
void quantise_pixels_sse2(const MixCandidates& m, const uint8_t* from, uint8_t* to, int pixels);
void quantise_pixels_avx2(const MixCandidates& m, const uint8_t* from, uint8_t* to, int pixels);

}  // namespace kolvane
