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
    for (int x = 0; x < pixels; x += 8) {
        EightFloats r, g, b;
        for (int i = 0; i < 8; ++i) {
            r[i] = from[3 * (x + i)];
            g[i] = from[3 * (x + i) + 1];
            b[i] = from[3 * (x + i) + 2];
        }
        EightInts best{}, chosen{};
        for (int n = 0; n < m.count; ++n) {
            // Absolute differences: the sign bits cleared.
            const EightFloats dr = reinterpret_cast<EightFloats>(reinterpret_cast<EightInts>(r - m.red[n]) & magnitude);
            const EightFloats dg = reinterpret_cast<EightFloats>(reinterpret_cast<EightInts>(g - m.green[n]) & magnitude);
            const EightFloats db = reinterpret_cast<EightFloats>(reinterpret_cast<EightInts>(b - m.blue[n]) & magnitude);
            const EightFloats sum = (dr * 19661.0f + dg * 38666.0f) + db * 7209.0f;
            const EightInts d = __builtin_convertvector(sum * (1.0f / 65536.0f), EightInts);
            if (n == 0) {
                best = d;
                continue;
            }
            // Only a strictly smaller distance takes over.
            const EightInts smaller = d < best;
            best = smaller ? d : best;
            chosen = smaller ? EightInts{n, n, n, n, n, n, n, n} : chosen;
        }
        for (int i = 0; i < 8; ++i) std::memcpy(to + 3 * (x + i), m.written[chosen[i]], 3);
    }
}

}  // namespace kolvane
