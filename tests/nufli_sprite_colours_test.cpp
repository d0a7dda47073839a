// The main sprite colour search on a striped picture that needs a new
// sprite colour at every switch row in every strip.
#include <gtest/gtest.h>

#include "colour/colour.h"
#include "support/nufli_fixture.h"

using namespace kolvane;
using kolvane_test::paint;

namespace {

// Sprite colour of switch row k (lines 2k - 1 and 2k).
int stripe_colour(int y) { return (y + 1) / 2 % 2 == 0 ? 5 : 6; }

// Each cell of the sprite area holds black, white and the stripe colour, so
// the sprite must show the stripe; every other pixel is black.
void paint_stripes(Converter& c) {
    for (int y = 0; y < 200; ++y)
        for (int x = 24; x < 312; x += 8) {
            paint(c, x + 2, y, 1);
            paint(c, x + 3, y, 1);
            for (int i = 4; i < 8; ++i) paint(c, x + i, y, stripe_colour(y));
        }
}

int32_t sprite_at(Converter& c, int y, int s) { return sprite_colour(c)[y * 6 + s]; }

TEST(SlowChooseSpriteColours, FollowsTheStripesAndKeepsSwitchesForTheRearm) {
    auto c = kolvane_test::make_nufli_converter();
    paint_stripes(*c);
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    testing::internal::CaptureStderr();
    choose_sprite_colours(*c, kolvane_test::test_workers());
    count_free_switches(*c);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Strips 0..4 take every switch of rows 62..82. Strip 5 takes them until
    // only 8 are left (rows 75..82); from pair 148 to pair 164 it keeps the
    // colour of line 148, and line 166 inherits it from pair 164.
    for (int s = 0; s < 6; ++s)
        for (int y = 0; y < 200; ++y) {
            const bool frozen = s == 5 && y >= 148 && y <= 166;
            EXPECT_EQ(sprite_at(*c, y, s), frozen ? stripe_colour(148) : stripe_colour(y)) << "strip " << s << " line " << y;
        }
    EXPECT_EQ(c->nufli.switches.lower_free, 8);
    for (int i = 1200; i < 1212; ++i) EXPECT_EQ(sprite_colour(*c)[i], 0) << "nothing beyond line 199";

    // Black beside white beside the sprite: ink 1 is the highest ink that
    // reproduces the cell.
    EXPECT_EQ(ink_colour(*c)[0 * 40 + 3], 1);
    EXPECT_EQ(paper_colour(*c)[0 * 40 + 3], 0);
    // Column 39 is black: ink 15, paper 0.
    EXPECT_EQ(ink_colour(*c)[77 * 40 + 39], 15);
    EXPECT_EQ(paper_colour(*c)[77 * 40 + 39], 0);

    place_sprite_rearm(*c);
    int placed = 0;
    for (int k = 82; k >= 62; --k)
        for (int j = 0; j < 6; ++j)
            if (c->nufli.switches.value[k][j] >= 0x10 && c->nufli.switches.value[k][j] <= 0x1f) {
                EXPECT_EQ(c->nufli.switches.value[k][j], 0x11 + 2 * placed) << "row " << k;
                EXPECT_GE(k, 75);
                ++placed;
            }
    EXPECT_EQ(placed, 8);
}

TEST(SlowChooseSpriteColours, BlockedColourIsNeverChosen) {
    auto c = kolvane_test::make_nufli_converter();
    c->settings.blocked_sprite_colour = 5;
    paint_stripes(*c);
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    choose_sprite_colours(*c, kolvane_test::test_workers());
    int stripe_6 = 0;
    for (int i = 0; i < 1200; ++i) {
        EXPECT_NE(sprite_colour(*c)[i], 5) << "line " << i / 6 << " strip " << i % 6;
        stripe_6 += sprite_colour(*c)[i] == 6;
    }
    EXPECT_GT(stripe_6, 0);
}

}  // namespace
