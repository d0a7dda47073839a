// The table-driven searches against the plain measures: every candidate's
// block error from the lane kernel equals evaluate_block without a limit,
// and the codes from the tables equal best_code_pair, in every mode.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "colour/colour.h"
#include "muifli/block_costs.h"
#include "muifli/muifli.h"
#include "muifli/pair_costs.h"
#include "support/converter_fixture.h"
#include "support/muifli_fixture.h"

using namespace kolvane;
using kolvane_test::make_muifli_converter;

namespace {

// Blocks of random allowed mixes, a few colours per block so that the
// census is as small as in photos, somewhere the whole palette.
void paint_random_blocks(Converter& c, std::mt19937& random) {
    for (int p = 0; p < 100; ++p) {
        for (int b = 0; b < 40; ++b) {
            const int kinds = b == 20 ? 81 : 1 + static_cast<int>(random() % 4);
            int mixes[81];
            for (int k = 0; k < kinds; ++k) mixes[k] = static_cast<int>(random() % 81);
            for (int y = 2 * p; y < 2 * p + 2; ++y)
                for (int x = 8 * b; x < 8 * b + 8; ++x) {
                    const int m = mixes[random() % static_cast<unsigned>(kinds)];
                    kolvane_test::paint_rgb(c, x, y, c.colours.mix_red[m], c.colours.mix_green[m], c.colours.mix_blue[m]);
                }
        }
    }
}

TEST(MuifliTables, LaneKernelEqualsEvaluateBlockInEveryMode) {
    std::mt19937 random(7);
    // Both copies of the kernel, the SSE4.1 one where the processor runs it.
    using Kernel = void (*)(LineLanes&, const BlockCandidates&, int32_t, int32_t, int32_t*);
    std::vector<Kernel> kernels{line_errors_sse2};
    if (__builtin_cpu_supports("sse4.1")) kernels.push_back(line_errors_sse41);
    for (int mode = 0; mode < 8; ++mode) {
        const Kernel kernel = kernels[static_cast<size_t>(mode / 4) % kernels.size()];
        auto c = make_muifli_converter();
        c->settings.two_ink = mode & 1;
        c->settings.two_paper = mode & 2;
        c->settings.solid_only = mode % 4 == 3;
        paint_random_blocks(*c, random);
        build_pair_costs(*c, kolvane_test::test_workers());
        count_block_colours(*c, kolvane_test::test_workers());
        LineLanes top, bottom;
        for (int trial = 0; trial < 40; ++trial) {
            const int p = static_cast<int>(random() % 100), block = 3 + static_cast<int>(random() % 37);
            const int32_t first[2] = {static_cast<int32_t>(random() % 17) - 1, static_cast<int32_t>(random() % 17) - 1};
            const int32_t second[2] = {static_cast<int32_t>(random() % 17) - 1, static_cast<int32_t>(random() % 17) - 1};
            BlockCandidates candidates;
            block_candidates(*c, p, block, candidates);
            std::vector<int32_t> top_errors(static_cast<size_t>(candidates.total) + 3);
            std::vector<int32_t> bottom_errors(top_errors.size());
            prepare_line(*c, 8 * block, 2 * p, candidates, top);
            prepare_line(*c, 8 * block, 2 * p + 1, candidates, bottom);
            kernel(top, candidates, first[0], first[1], top_errors.data());
            kernel(bottom, candidates, second[0], second[1], bottom_errors.data());
            for (int n = 0; n < candidates.total; n += 1 + candidates.total / 200) {
                const BlockColours k = candidate_colours(candidates, n);
                const int32_t expected =
                    evaluate_block(*c, 8 * block, 2 * p, k.ink[0], k.ink[1], k.paper[0], k.paper[1], first, second, -1);
                ASSERT_EQ(top_errors[static_cast<size_t>(n)] + bottom_errors[static_cast<size_t>(n)], expected)
                    << "mode " << mode << " block " << p << "/" << block << " candidate " << n;
            }
        }
    }
}

TEST(MuifliTables, CandidatesInSearchOrder) {
    auto c = make_muifli_converter();
    c->settings.two_ink = true;
    c->settings.two_paper = true;
    c->colours.block_colour_count[4][5][9] = 1;
    c->colours.block_colour_count[4][5][2] = 3;
    BlockCandidates b;
    block_candidates(*c, 4, 5, b);
    ASSERT_EQ(b.count, 3);
    ASSERT_EQ(b.total, 81);
    // i0 slowest, p1 fastest, each 9, 2, -1.
    const BlockColours first = candidate_colours(b, 0), second = candidate_colours(b, 1), last = candidate_colours(b, 80);
    EXPECT_EQ(first.ink[0], 9);
    EXPECT_EQ(first.paper[1], 9);
    EXPECT_EQ(second.paper[1], 2);
    EXPECT_EQ(second.paper[0], 9);
    EXPECT_EQ(last.ink[0], -1);
    EXPECT_EQ(last.ink[1], -1);
    EXPECT_EQ(candidate_colours(b, 27).ink[0], 2);
}

// The table look-ups of one pixel pair, and of the four pixel pairs of a
// block line at once (one vector lane each): the same codes and errors as
// best_code_pair of each pair.
TEST(MuifliTables, TableAndLaneCodesEqualBestCodePair) {
    std::mt19937 random(11);
    auto c = make_muifli_converter();
    paint_random_blocks(*c, random);
    build_pair_costs(*c, kolvane_test::test_workers());
    for (int trial = 0; trial < 8000; ++trial) {
        const int x0 = 8 * static_cast<int>(random() % 40), y = static_cast<int>(random() % 200);
        auto colour = [&] { return static_cast<int32_t>(random() % 17) - 1; };
        // Few colours, so that equal errors and the flicker tie-break occur.
        const int32_t pool[3] = {colour(), colour(), colour()};
        auto pick = [&] { return pool[random() % 3]; };
        const CodeColours set{{pick(), pick()}, {pick(), pick()}, {pick(), pick()}};
        const BlockLineCodes codes = block_line_codes(*c, set);
        CodeChoice lanes[4];
        block_line_code_pairs(*c, x0, y, codes, lanes);
        for (int q = 0; q < 4; ++q) {
            const int x = x0 + 2 * q;
            const CodeChoice plain = best_code_pair(*c, x, y, set);
            for (const CodeChoice& found : {table_code_pair(*c, x, y, codes), lanes[q]}) {
                ASSERT_EQ(found.first, plain.first) << "x " << x << " y " << y;
                ASSERT_EQ(found.second, plain.second) << "x " << x << " y " << y;
                ASSERT_EQ(found.error, plain.error);
            }
        }
    }
}

}  // namespace
