#include "colour/nearest_mix.h"

// The kernel, as plain SSE2 and, for processors that have them, with AVX2's
// eight lanes and FMA (nearest_mix_avx2.cpp).
#define KOLVANE_QUANTISE_PIXELS quantise_pixels_sse2
#include "colour/nearest_mix_kernel.h"
#undef KOLVANE_QUANTISE_PIXELS

namespace kolvane {

void quantise_pixels(const MixCandidates& m, const uint8_t* from, uint8_t* to, int pixels) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    const bool avx2 = false;  // the web build: one copy for its vectors
#endif
    if (avx2)
        quantise_pixels_avx2(m, from, to, pixels);
    else
        quantise_pixels_sse2(m, from, to, pixels);
}

}  // namespace kolvane
