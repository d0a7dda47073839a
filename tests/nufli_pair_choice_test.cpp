// The pattern choice for a pixel pair: order, allowed patterns, ties and the
// normalisation of sources that share a colour.
#include <gtest/gtest.h>

#include "support/nufli_fixture.h"

using namespace kolvane;
using kolvane_test::source_colours;

namespace {

// Distance 0 to the pixel's wanted colour, 50 to every other one.
void want(Converter& c, int index, int colour) {
    for (int k = 0; k < 16; ++k) c.colours.pixel_colour_distance[index][k] = k == colour ? 0 : 50;
}

struct PairCase {
    const char* what;
    int x;                 // first pixel of the pair, on line 3
    SourceColours colours;
    int left_wants, right_wants;
    int left, right;       // expected sources
    uint64_t cost;
};

TEST(ChoosePair, PatternsOrderAndNormalisation) {
    auto c = kolvane_test::make_nufli_converter();
    const SourceColours sprite_area = source_colours({{ink, 1}, {paper, 2}, {main_sprite, 3}});
    const SourceColours bug_area = source_colours(
        {{ink, 1}, {paper, 2}, {bug_hires, 3}, {bug_multi_01, 4}, {bug_multi_11, 5}, {bug_multi_10, 6}});
    const PairCase cases[] = {
        {"ink ink", 40, sprite_area, 1, 1, ink, ink, 0},
        {"ink beside sprite", 40, sprite_area, 1, 3, ink, main_sprite, 0},
        {"ink paper", 40, sprite_area, 1, 2, ink, paper, 0},
        {"paper ink", 40, sprite_area, 2, 1, paper, ink, 0},
        {"paper paper", 40, sprite_area, 2, 2, paper, paper, 0},
        {"sprite sprite", 40, sprite_area, 3, 3, main_sprite, main_sprite, 0},
        {"sprite beside ink", 40, sprite_area, 3, 1, main_sprite, ink, 0},
        // A stretched sprite pixel cannot stand beside a paper pixel: the
        // first pattern of the lowest cost is taken instead.
        {"paper beside sprite", 40, sprite_area, 2, 3, ink, main_sprite, 50},
        {"sprite beside paper", 40, sprite_area, 3, 2, ink, paper, 50},
        {"sprite not shown", 40, source_colours({{ink, 1}, {paper, 2}}), 3, 3, ink, ink, 100},
        {"nothing available", 40, source_colours({}), 1, 1, no_source, no_source, uint64_t{1} << 24},
        {"column 39", 312, source_colours({{ink, 1}, {paper, 2}}), 2, 1, paper, ink, 0},
        {"ink equals paper", 40, source_colours({{ink, 5}, {paper, 5}}), 5, 5, ink, ink, 0},
        {"bug: paper", 8, bug_area, 2, 2, paper, paper, 0},
        {"bug: sprite 0", 8, bug_area, 3, 3, bug_hires, bug_hires, 0},
        {"bug: multi 01 beside sprite 0", 8, bug_area, 4, 3, bug_multi_01, bug_hires, 0},
        {"bug: sprite 0 beside multi 01", 8, bug_area, 3, 4, bug_hires, bug_multi_01, 0},
        {"bug: multi 10 then ink", 8, bug_area, 6, 1, bug_multi_10, ink, 0},
        {"bug: multi beside paper", 8, bug_area, 5, 2, paper, paper, 50},
        {"bug: ink ink comes last", 8, bug_area, 1, 1, ink, ink, 0},
        // Normalisation in the FLI-bug area: clear bits of the ink's colour
        // are reported as ink, and a colour that sprite 0 has as sprite 0.
        {"bug: ink equals paper", 8, source_colours({{ink, 2}, {paper, 2}}), 2, 2, ink, ink, 0},
        {"bug: paper equals sprite 0", 8, source_colours({{ink, 1}, {paper, 3}, {bug_hires, 3}}), 3, 3,
         bug_hires, bug_hires, 0},
        {"bug: multi equals ink", 8, source_colours({{ink, 4}, {paper, 2}, {bug_multi_01, 4}}), 4, 4, ink, ink,
         0},
        {"bug: all three equal", 8, source_colours({{ink, 3}, {paper, 3}, {bug_hires, 3}}), 3, 3, bug_hires,
         bug_hires, 0},
    };
    for (const PairCase& pc : cases) {
        const int index = 3 * picture_width + pc.x;
        want(*c, index, pc.left_wants);
        want(*c, index + 1, pc.right_wants);
        const PairChoice got = choose_pair(*c, index, pc.colours);
        EXPECT_EQ(got.left, pc.left) << pc.what;
        EXPECT_EQ(got.right, pc.right) << pc.what;
        EXPECT_EQ(got.cost, pc.cost) << pc.what;
    }
}

TEST(ChoosePair, CostIsTheSumOfBothDistances) {
    auto c = kolvane_test::make_nufli_converter();
    const int index = 7 * picture_width + 100;
    for (int k = 0; k < 16; ++k) {
        c->colours.pixel_colour_distance[index][k] = 200 + k;
        c->colours.pixel_colour_distance[index + 1][k] = 230 - k;
    }
    // (0,0) = 209 + 221 = 430, (0,1) = 209 + 226 = 435, (1,0) = 204 + 221 =
    // 425, (1,1) = 204 + 226 = 430: paper beside ink is cheapest.
    const PairChoice got = choose_pair(*c, index, source_colours({{ink, 9}, {paper, 4}}));
    EXPECT_EQ(got.left, paper);
    EXPECT_EQ(got.right, ink);
    EXPECT_EQ(got.cost, 425u);
}

}  // namespace
