// quantise_pixels for processors with AVX2 and FMA, compiled with -mavx2
// -mfma: the same results as the SSE2 copy.
#define KOLVANE_QUANTISE_PIXELS quantise_pixels_avx2
#include "colour/nearest_mix_kernel.h"
