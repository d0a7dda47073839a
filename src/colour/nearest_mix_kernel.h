// The kernel of quantise_pixels (nearest_mix.h), included by the files that
// compile it for each instruction set; KOLVANE_QUANTISE_PIXELS names the
// function.
#ifndef KOLVANE_QUANTISE_PIXELS
#error "KOLVANE_QUANTISE_PIXELS names the kernel"
#endif

#include <cstring>

#include "colour/nearest_mix.h"

namespace kolvane {

namespace {

typedef float EightFloats __attribute__((vector_size(32)));
typedef int32_t EightInts __attribute__((vector_size(32)));

}  // namespace

void KOLVANE_QUANTISE_PIXELS(const MixCandidates& m, const uint8_t* from, uint8_t* to, int pixels) {
    const EightInts magnitude = EightInts{} + 0x7fffffff;  // every bit but the sign
    // Two groups of eight pixels share each candidate's colour.
    for (int x = 0; x < pixels; x += 16) {
        EightFloats r[2], g[2], b[2];
        for (int i = 0; i < 16; ++i) {
            r[i / 8][i % 8] = from[3 * (x + i)];
            g[i / 8][i % 8] = from[3 * (x + i) + 1];
            b[i / 8][i % 8] = from[3 * (x + i) + 2];
        }
        EightInts best[2], chosen[2] = {};
        for (int n = 0; n < m.count; ++n) {
            for (int h = 0; h < 2; ++h) {
                // Absolute differences: the sign bits cleared.
                const EightFloats dr = reinterpret_cast<EightFloats>(reinterpret_cast<EightInts>(r[h] - m.red[n]) & magnitude);
                const EightFloats dg =
                    reinterpret_cast<EightFloats>(reinterpret_cast<EightInts>(g[h] - m.green[n]) & magnitude);
                const EightFloats db = reinterpret_cast<EightFloats>(reinterpret_cast<EightInts>(b[h] - m.blue[n]) & magnitude);
                const EightFloats sum = (dr * 19661.0f + dg * 38666.0f) + db * 7209.0f;
                const EightInts d = __builtin_convertvector(sum * (1.0f / 65536.0f), EightInts);
                if (n == 0) {
                    best[h] = d;
                    continue;
                }
                // Only a strictly smaller distance takes over.
                const EightInts smaller = d < best[h];
                best[h] = smaller ? d : best[h];
                chosen[h] = smaller ? EightInts{} + n : chosen[h];
            }
        }
        for (int i = 0; i < 16; ++i) std::memcpy(to + 3 * (x + i), m.written[chosen[i / 8][i % 8]], 3);
    }
}

}  // namespace kolvane
