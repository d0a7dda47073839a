// The measures and decisions of the MUIFLI searches: pixel distances, the
// pixel codes of a pair with their flicker tie-break, block errors, the
// colour census, the tidying of block colours and deflickering.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "muifli/muifli.h"
#include "muifli/pair_costs.h"
#include "support/converter_fixture.h"
#include "support/muifli_fixture.h"

using namespace kolvane;
using kolvane_test::make_muifli_converter;
using kolvane_test::paint_mix;
using kolvane_test::paint_rgb;

namespace {

// These tests paint pixels whose best answer can be worked out by hand, call one search function
// and compare the result with those numbers. Where a table of cases shares one converter, each
// case repaints the pixels it needs. Tests of whole blocks paint first, then build the pair costs,
// take the colour census, search the sprite colours and choose the block colours, because later
// steps use what earlier ones leave in the converter.
TEST(MuifliPairDistance, AllowedMixesBugAreaSolidOnlyAndRounding) {
    auto c = make_muifli_converter();
    struct Case {
        const char* what;
        int x;
        int rgb[3];
        int a, b;
        int solid_only;
        int32_t expected;
    };
    const int m = c->colours.mix_index[2][10];
    // Integer division gives 127, the value at which the bug area's average of 0 and 255 comes out
    // at distance 0. Elsewhere the same pair costs pair_penalty.
    const int grey = (255 + 0) / 2;  // black and white: no allowed mix
    // The one-colour cases pin the change of formula: {3, 1, 0} has 9 + 1 = 10 and stays squared,
    // while {4, 0, 0} has 16 and takes the weighted form, 1.2 x 1.2 x 3 = 4.32, cut to 4. So the
    // distance drops from 9 to 4 as red goes from 3 to 4.
    const Case cases[] = {
        {"allowed mix, frame order 2 10", 100, {c->colours.mix_red[m], c->colours.mix_green[m], c->colours.mix_blue[m]}, 2, 10, 0, 0},
        {"allowed mix, frame order 10 2", 100, {c->colours.mix_red[m], c->colours.mix_green[m], c->colours.mix_blue[m]}, 10, 2, 0, 0},
        {"pair that is no mix costs the penalty", 100, {grey, grey, grey}, 0, 1, 0, pair_penalty},
        {"the bug area measures any pair by its average", 23, {grey, grey, grey}, 0, 1, 0, 0},
        {"solid only: two colours cost the penalty", 100, {c->colours.mix_red[m], c->colours.mix_green[m], c->colours.mix_blue[m]}, 2, 10, 1, pair_penalty},
        {"solid only holds in the bug area too", 5, {grey, grey, grey}, 0, 1, 1, pair_penalty},
        {"solid only: one colour is measured", 100, {3, 0, 0}, 0, 0, 1, 9},
        {"no colour", 100, {0, 0, 0}, -1, 0, 0, pair_penalty},
        {"no colour in the bug area", 3, {0, 0, 0}, 0, -1, 0, pair_penalty},
        {"small differences: the squared distance", 100, {3, 0, 0}, 0, 0, 0, 9},
        {"m = 10 still squared", 100, {3, 1, 0}, 0, 0, 0, 10},
        {"red 4: (4 x 0.3)^2 x 3 truncated", 100, {4, 0, 0}, 0, 0, 0, 4},
        {"green 4: (4 x 0.59)^2 x 3 truncated", 100, {0, 4, 0}, 0, 0, 0, 16},
        {"far: (255 x 0.59 + 255 x 0.3 + 255 x 0.11)^2 x 3", 100, {255, 255, 255}, 0, 0, 0, 195075},
    };
    for (const Case& t : cases) {
        // The converter keeps its settings between cases, so solid_only is written for each one,
        // even when it is 0.
        c->settings.solid_only = t.solid_only;
        paint_rgb(*c, t.x, 7, t.rgb[0], t.rgb[1], t.rgb[2]);
        EXPECT_EQ(pair_distance(*c, t.x, 7, t.a, t.b), t.expected) << t.what;
    }
}

// This measure stays unweighted for large differences too: 10, 20, 30 against black gives the
// plain 1400, where the weights of the far case above would give (3 + 11.8 + 3.3)^2 x 3, about
// 982.
TEST(MuifliMixPixelDistance, SquaredDistanceToTheMixOrPenalty) {
    auto c = make_muifli_converter();
    paint_rgb(*c, 50, 0, 10, 20, 30);
    EXPECT_EQ(mix_pixel_distance(*c, 50, 0, 0, 0), 100 + 400 + 900);
    EXPECT_EQ(mix_pixel_distance(*c, 50, 0, 0, 1), pair_penalty);
    EXPECT_EQ(mix_pixel_distance(*c, 50, 0, -1, 0), pair_penalty);
}

// In set each group holds the colours of frames 0 and 1, for ink, paper and sprite in turn. The
// first letter of a code picks the source in frame 0, the second the one in frame 1: with ink {0,
// 0} and paper {11, 11}, IP shows 0 then 11 and PI shows 11 then 0.
struct CodeCase {
    const char* what;
    CodeColours set;
    int first_mix[2], second_mix[2];  // the mixes the two pixels show
    int32_t first, second;
};

TEST(MuifliBestCodePair, TiesGoByFlicker) {
    auto c = make_muifli_converter();
    // In the second case II shows 0 then 11 and PP shows 11 then 0. Both hit the mix 0/11 exactly,
    // but side by side each frame has one pixel of either colour, so the pair's brightness stays
    // level.
    const CodeCase cases[] = {
        // Same ink in both frames: (II, II) is level, so no later pair of
        // equal error can replace the first.
        {"first of equal pairs", {{0, 0}, {11, 11}, {-1, -1}}, {0, 11}, {0, 11}, IP, PI},
        // (II, II) and (II, PP) both show 0/11 twice; the second is level.
        {"a later equal pair with less flicker", {{0, 11}, {11, 0}, {-1, -1}}, {0, 11}, {0, 11}, II, PP},
        // (IP, IP) is best (both show 11/12); (IP, SI) equals it and is
        // level, but the worse (II, II) examined first was level too: a
        // smaller error does not reset the flicker bar.
        {"the flicker bar survives a better error", {{11, 11}, {0, 12}, {12, 0}}, {2, 10}, {2, 10}, IP, IP},
    };
    for (const CodeCase& t : cases) {
        paint_mix(*c, 40, 2, t.first_mix[0], t.first_mix[1]);
        paint_mix(*c, 41, 2, t.second_mix[0], t.second_mix[1]);
        const CodeChoice choice = best_code_pair(*c, 40, 2, t.set);
        EXPECT_EQ(choice.first, t.first) << t.what;
        EXPECT_EQ(choice.second, t.second) << t.what;
    }
}

// Red 4 costs 4 in the weighted form and red 3 costs 9 squared. As the two differ, counting one
// pixel twice would give 8 or 18 and not 13.
TEST(MuifliBestCodePair, ErrorIsTheSumOfTheTwoPixels) {
    auto c = make_muifli_converter();
    paint_rgb(*c, 60, 0, 4, 0, 0);
    paint_rgb(*c, 61, 0, 3, 0, 0);
    const CodeChoice choice = best_code_pair(*c, 60, 0, CodeColours{{0, 0}, {-1, -1}, {-1, -1}});
    EXPECT_EQ(choice.first, II);
    EXPECT_EQ(choice.second, II);
    EXPECT_EQ(choice.error, 4 + 9);
    // Without any colour every code costs the penalty on both pixels.
    EXPECT_EQ(best_code_pair(*c, 60, 0, CodeColours{{-1, -1}, {-1, -1}, {-1, -1}}).error, 2 * pair_penalty);
}

TEST(MuifliFlickerMeasure, LevelWhenTheSecondPixelMirrorsTheFirst) {
    auto c = make_muifli_converter();
    // II runs from white to black and PP from black to white, so each frame sums to 255 and the
    // difference is 0. Two II pixels go from 510 to 0.
    const CodeColours set{{1, 0}, {0, 1}, {-1, -1}};
    EXPECT_EQ(flicker_measure(*c, II, PP, set), 0) << "white/black beside black/white";
    EXPECT_EQ(flicker_measure(*c, II, II, set), 2 * 255);
    // A missing colour counts as luminance 0.
    EXPECT_EQ(flicker_measure(*c, SS, SS, set), 0);
}

TEST(MuifliEvaluateBlock, StopsOnlyOnceTheLimitIsExceeded) {
    auto c = make_muifli_converter();
    // Every pixel of the block is 4 away in red from black: 4 per pixel.
    for (int y = 10; y < 12; ++y)
        for (int x = 80; x < 88; ++x) paint_rgb(*c, x, y, 4, 0, 0);
    const int32_t none[2] = {-1, -1};
    EXPECT_EQ(evaluate_block(*c, 80, 10, 0, 0, -1, -1, none, none, -1), 64);
    EXPECT_EQ(evaluate_block(*c, 80, 10, 0, 0, -1, -1, none, none, 64), 64) << "equal to the limit: full sum";
    EXPECT_EQ(evaluate_block(*c, 80, 10, 0, 0, -1, -1, none, none, 63), 64);
    // The sum runs 8, 16, 24 and is checked after each pixel pair. A result above the limit can
    // thus be a partial sum: enough to reject a candidate, but not to rank two rejected ones.
    EXPECT_EQ(evaluate_block(*c, 80, 10, 0, 0, -1, -1, none, none, 20), 24) << "stops after the third pair";
    EXPECT_EQ(evaluate_block(*c, 80, 10, 0, 0, -1, -1, none, none, 0), 8);
}

TEST(MuifliCensus, BestMixVotesForBothColours) {
    auto c = make_muifli_converter();
    // Line pair 0, block 5: one pixel of the solid mix 7/7, one of 2/10;
    // the rest stays black (solid 0/0).
    paint_mix(*c, 40, 0, 7, 7);
    paint_mix(*c, 41, 1, 2, 10);
    build_pair_costs(*c, kolvane_test::test_workers());
    count_block_colours(*c, kolvane_test::test_workers());
    const int32_t* count = c->colours.block_colour_count[0][5];
    // A pixel casts one vote for each colour of its mix, so solid 7/7 gives both to 7. The block
    // sums to 2 + 1 + 1 + 28 = 32, twice its 16 pixels.
    EXPECT_EQ(count[7], 2);
    EXPECT_EQ(count[2], 1);
    EXPECT_EQ(count[10], 1);
    EXPECT_EQ(count[0], 2 * 14);
    EXPECT_EQ(c->colours.block_colour_count[99][39][0], 32) << "16 black pixels of the last block";
}

TEST(MuifliTidy, StepsInOrder) {
    struct Case {
        const char* what;
        BlockColours in;
        int32_t sprites[4];  // line 1 frames 0 and 1, line 2 frames 0 and 1
        BlockColours out;
    };
    // Each initialiser lists the ink of frames 0 and 1, then the paper. The steps build on each
    // other: with ink {3, 4} and paper {3, 3}, copying the paper of frame 1 still leaves 3 on 3,
    // so the ink of frame 1 is taken next and gives {4, 4}. Crossed ink {1, 2} and paper {2, 1}
    // are sorted out when all four sprite colours are 7, but one 8 among them leaves the colours
    // as they are.
    const Case cases[] = {
        {"ink = paper in frame 0: paper of frame 1", {{3, 4}, {3, 5}}, {1, 2, 1, 2}, {{3, 4}, {5, 5}}},
        {"ink = paper in frame 1: paper of frame 0", {{3, 4}, {5, 4}}, {1, 2, 1, 2}, {{3, 4}, {5, 5}}},
        {"still ink = paper in frame 0: ink of frame 1", {{3, 4}, {3, 3}}, {1, 2, 1, 2}, {{4, 4}, {3, 3}}},
        {"paper that the sprite shows anyway", {{1, 1}, {7, 2}}, {7, 7, 7, 7}, {{1, 1}, {2, 2}}},
        {"crossed ink and paper under one sprite", {{1, 2}, {2, 1}}, {7, 7, 7, 7}, {{1, 1}, {2, 2}}},
        {"crossed ink and paper under changing sprites", {{1, 2}, {2, 1}}, {7, 7, 7, 8}, {{1, 2}, {2, 1}}},
        {"no sprite counts as one sprite colour", {{5, 5}, {-1, 4}}, {-1, -1, -1, -1}, {{5, 5}, {4, 4}}},
        {"missing ink of frame 1", {{6, -1}, {2, 2}}, {1, 2, 1, 2}, {{6, 6}, {2, 2}}},
        {"missing ink of frame 0", {{-1, 6}, {2, 2}}, {1, 2, 1, 2}, {{6, 6}, {2, 2}}},
        {"no ink at all", {{-1, -1}, {2, 2}}, {1, 2, 1, 2}, {{-1, -1}, {2, 2}}},
        {"missing paper", {{2, 2}, {-1, 9}}, {1, 2, 1, 2}, {{2, 2}, {9, 9}}},
    };
    for (const Case& t : cases) {
        BlockColours b = t.in;
        const int32_t first[2] = {t.sprites[0], t.sprites[1]}, second[2] = {t.sprites[2], t.sprites[3]};
        tidy_block_colours(b, first, second);
        EXPECT_EQ(b.ink[0], t.out.ink[0]) << t.what;
        EXPECT_EQ(b.ink[1], t.out.ink[1]) << t.what;
        EXPECT_EQ(b.paper[0], t.out.paper[0]) << t.what;
        EXPECT_EQ(b.paper[1], t.out.paper[1]) << t.what;
    }
}

TEST(MuifliBlockColours, BugAreaAndFramesAlikeWithoutTwoInkOrPaper) {
    auto c = make_muifli_converter();
    c->settings.bug_colour = 6;
    // Colourful stripes everywhere, the bug area included.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Stripes 3 pixels wide drift against the 8-pixel blocks. The step of 7 shares no
            // factor with 81, so the 107 stripes of a line pass through every mix.
            const int m = (x / 3 * 7 + y) % 81;
            paint_rgb(*c, x, y, c->colours.mix_red[m], c->colours.mix_green[m], c->colours.mix_blue[m]);
        }
    WorkerPool& workers = kolvane_test::test_workers();
    build_pair_costs(*c, workers);
    count_block_colours(*c, workers);
    search_sprite_colours(*c, workers);
    choose_block_colours(*c, workers);
    const MuifliFrame(&f)[2] = c->muifli.frame_buffers;
    for (int p = 0; p < 100; ++p) {
        for (int b = 0; b < 40; ++b) {
            const int i = p * 40 + b;
            // Blocks 0 to 2 are pixels 0 to 23, the bug area, where the picture has no say. The
            // screen byte holds ink in the high four bits and paper in the low four: 15 x 16 + 6 =
            // 246.
            if (b < 3) {
                for (int n = 0; n < 2; ++n) {
                    EXPECT_EQ(f[n].frame_ink[i], 15);
                    EXPECT_EQ(f[n].frame_paper[i], 6);
                    EXPECT_EQ(f[n].frame_screen[i], 240 + 6);
                }
            }
            EXPECT_EQ(f[0].frame_ink[i], f[1].frame_ink[i]);
            EXPECT_EQ(f[0].frame_paper[i], f[1].frame_paper[i]);
        }
    }
}

// search_and_render does in one batch of line pairs what the four steps do
// one after the other: every table and picture they leave is the same.
TEST(MuifliSearchAndRender, SameTablesAsTheStepsInTurn) {
    struct Case {
        const char* what;
        bool deflicker, anything_goes;
    };
    const Case cases[] = {{"default", false, false}, {"-d", true, false}, {"--anything-goes", false, true}};
    for (const Case& t : cases) {
        std::unique_ptr<Converter> c[2] = {make_muifli_converter(), make_muifli_converter()};
        for (auto& one : c) {
            one->settings.deflicker = t.deflicker;
            one->settings.two_ink = one->settings.two_paper = one->settings.two_sprite = t.anything_goes;
            // Stripes of every mix, with a seam that moves from line to line.
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) {
                    const int m = (x / 5 * 11 + y / 3 + (x > 2 * y % 320 ? 40 : 0)) % 81;
                    paint_rgb(*one, x, y, one->colours.mix_red[m], one->colours.mix_green[m], one->colours.mix_blue[m]);
                }
            build_pair_costs(*one, kolvane_test::test_workers());
        }
        WorkerPool& workers = kolvane_test::test_workers();
        count_block_colours(*c[0], workers);
        search_sprite_colours(*c[0], workers);
        choose_block_colours(*c[0], workers);
        render_frames(*c[0], workers);
        search_and_render(*c[1], workers);
        // memcmp covers the whole struct, any padding and untouched fields included, so both
        // converters must also start out with equal bytes.
        for (int f = 0; f < 2; ++f)
            EXPECT_EQ(0, std::memcmp(&c[0]->muifli.frame_buffers[f], &c[1]->muifli.frame_buffers[f], sizeof(MuifliFrame)))
                << t.what << ", frame " << f;
        EXPECT_EQ(0, std::memcmp(c[0]->colours.block_colour_count, c[1]->colours.block_colour_count,
                                 sizeof c[0]->colours.block_colour_count))
            << t.what;
        const Pictures &a = c[0]->pictures, &b = c[1]->pictures;
        EXPECT_EQ(0, std::memcmp(a.result_picture.bytes, b.result_picture.bytes, picture_bytes)) << t.what;
        EXPECT_EQ(0, std::memcmp(a.bmp_staging, b.bmp_staging, sizeof a.bmp_staging)) << t.what;
        EXPECT_EQ(0, std::memcmp(&a.error_totals, &b.error_totals, sizeof a.error_totals)) << t.what;
        EXPECT_TRUE(b.side_files_staged) << t.what;
    }
}

struct DeflickerCase {
    const char* what;
    CodeColours set;
    int x, y;
    CodePair in, out;
};

TEST(MuifliDeflicker, WorkedExamples) {
    auto c = make_muifli_converter();
    // L(6) < L(1); L(0) is 0.
    const CodeColours checker{{1, 1}, {6, 11}, {5, 6}};
    const CodeColours ink_paper{{1, 1}, {6, 6}, {-1, -1}};
    // With black ink, IS shows 0 then 7 and SI shows 7 then 0. Both pixels of a pair end up the
    // same way round, and the next pair takes the opposite order.
    const CodeColours black_ink{{0, 0}, {-1, -1}, {7, 7}};
    const CodeColours green_ink{{5, 5}, {-1, -1}, {7, 7}};
    // In the checkerboard cases IS shows ink 1 then sprite 6, and PI shows paper 6 then ink 1: the
    // same mix turned round. The parity of x / 2 + y picks the pixel to turn: even, as at (0, 0)
    // and (2, 1), gives {PI, IS}, and odd gives {IS, PI}.
    const DeflickerCase cases[] = {
        {"paper = sprite of frame 1: checkerboard", checker, 0, 0, {IS, IS}, {PI, IS}},
        {"checkerboard, next pixel pair", checker, 2, 0, {IS, IS}, {IS, PI}},
        {"checkerboard, next line", checker, 0, 1, {IS, IS}, {IS, PI}},
        {"checkerboard, both", checker, 2, 1, {IS, IS}, {PI, IS}},
        {"even line keeps the bright ink last", ink_paper, 0, 0, {PI, II}, {PI, II}},
        {"odd line turns it and turns it back", ink_paper, 0, 1, {PI, II}, {PI, II}},
        {"black ink and a sprite", black_ink, 0, 0, {IS, SI}, {IS, IS}},
        {"black ink and a sprite, next pixel pair", black_ink, 2, 0, {IS, SI}, {SI, SI}},
        {"no black: left as the first phase ordered it", green_ink, 0, 0, {IS, SI}, {IS, SI}},
        {"no black, next pixel pair", green_ink, 2, 0, {IS, SI}, {IS, SI}},
    };
    for (const DeflickerCase& t : cases) {
        const CodePair out = deflicker_pair(*c, t.x, t.y, t.in, t.set);
        EXPECT_EQ(out.first, t.out.first) << t.what;
        EXPECT_EQ(out.second, t.out.second) << t.what;
    }
}

}  // namespace
