// Quantisation's eight-pixels-at-a-time search must choose what the plain
// loop over the candidates does: the first candidate of the smallest
// colour_distance, for every candidate count up to the 81 mixes, in both
// copies of the kernel (the AVX2 one only where the processor has it).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "colour/colour.h"
#include "colour/nearest_mix.h"
#include "support/converter_fixture.h"

using namespace kolvane;

namespace {

using Kernel = void (*)(const MixCandidates&, const uint8_t*, uint8_t*, int);

bool has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

}  // namespace

TEST(NearestMix, FirstOfTheSmallestDistanceLikeThePlainLoop) {
    auto c = kolvane_test::new_converter();
    std::vector<Kernel> kernels = {quantise_pixels_sse2, quantise_pixels};
    if (has_avx2()) kernels.push_back(quantise_pixels_avx2);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> channel(0, 255), count_of(1, 81), few(0, 3);
    auto value = [&] { return few(rng) == 0 ? 255 * (channel(rng) & 1) : channel(rng); };
    for (int round = 0; round < 400; ++round) {
        MixCandidates m;
        m.count = count_of(rng);
        int32_t colour[81][3];
        for (int n = 0; n < m.count; ++n) {
            // Repeated colours make ties; the extremes the largest sums.
            for (int ch = 0; ch < 3; ++ch) colour[n][ch] = n > 0 && few(rng) == 0 ? colour[n - 1][ch] : value();
            m.red[n] = static_cast<float>(colour[n][0]);
            m.green[n] = static_cast<float>(colour[n][1]);
            m.blue[n] = static_cast<float>(colour[n][2]);
            // The written colour names the candidate.
            m.written[n][0] = static_cast<uint8_t>(n);
            m.written[n][1] = static_cast<uint8_t>(255 - n);
            m.written[n][2] = static_cast<uint8_t>(n ^ 0x55);
        }
        // One picture line; some pixels are candidate colours or lie
        // between two of them.
        uint8_t* line = c->pictures.working_picture.bytes;
        for (int x = 0; x < picture_width; ++x) {
            const int a = count_of(rng) % m.count, b = count_of(rng) % m.count;
            for (int ch = 0; ch < 3; ++ch) {
                const int kind = few(rng);
                line[3 * x + ch] = static_cast<uint8_t>(kind == 0 ? colour[a][ch]
                                                        : kind == 1 ? (colour[a][ch] + colour[b][ch]) / 2
                                                                    : value());
            }
        }
        std::vector<int> expected(picture_width);
        for (int x = 0; x < picture_width; ++x) {
            int32_t best = 0;
            for (int n = 0; n < m.count; ++n) {
                const int32_t d = colour_distance(c->pictures.working_picture, x, 0, colour[n][0], colour[n][1], colour[n][2]);
                if (n == 0 || d < best) {
                    best = d;
                    expected[static_cast<size_t>(x)] = n;
                }
            }
        }
        for (Kernel kernel : kernels) {
            uint8_t out[picture_row_bytes];
            kernel(m, line, out, picture_width);
            // In place, as quantisation after -p runs it.
            uint8_t in_place[picture_row_bytes];
            std::memcpy(in_place, line, sizeof in_place);
            kernel(m, in_place, in_place, picture_width);
            ASSERT_EQ(std::memcmp(in_place, out, sizeof out), 0) << "round " << round;
            for (int x = 0; x < picture_width; ++x) {
                const int n = expected[static_cast<size_t>(x)];
                ASSERT_EQ(out[3 * x], m.written[n][0]) << "round " << round << " x " << x;
                ASSERT_EQ(out[3 * x + 1], m.written[n][1]) << "round " << round << " x " << x;
                ASSERT_EQ(out[3 * x + 2], m.written[n][2]) << "round " << round << " x " << x;
            }
        }
    }
}
