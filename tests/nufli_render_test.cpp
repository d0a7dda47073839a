// The final rendering: the sources of the pixels, the result picture and
// the packed bitmap and sprite bytes come from one decision.
#include <gtest/gtest.h>

#include "colour/colour.h"
#include "support/nufli_fixture.h"

using namespace kolvane;
using kolvane_test::paint;
using kolvane_test::paint_rect;

namespace {

// Here y is a picture line, not a character row: ink and paper are kept for each line, and -1
// leaves that colour unset.
void set_cell(Converter& c, int y, int column, int ink_value, int paper_value) {
    ink_colour(c)[y * 40 + column] = ink_value;
    paper_colour(c)[y * 40 + column] = paper_value;
}

// The colour is an index into the destination palette, so an unset -1 must not be passed.
bool result_is(const Converter& c, int x, int y, int colour) {
    const uint8_t* p = c.pictures.result_picture.bytes + y * picture_row_bytes + x * 3;
    const int32_t* rgb = c.settings.dest_palette.colour[colour];
    return p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2];
}

// The whole picture is painted in colour 7, so black in the first 24 pixels shows that the painted
// colour is ignored there.
TEST(RenderNufli, WithoutFliBugTheLeftColumnsAreBlackAndEmpty) {
    auto c = kolvane_test::make_nufli_converter();
    paint_rect(*c, 0, 0, 320, 200, 7);
    // The analysis reads the working picture, so it has to follow the painting and come before the
    // rendering, which relies on its results.
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    for (int y = 0; y < 200; ++y)
        for (int column = 3; column < 40; ++column) set_cell(*c, y, column, 7, -1);
    render_nufli(*c, kolvane_test::test_workers());
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 24; ++x) {
            EXPECT_EQ(c->nufli.pixel_source[y * 320 + x], no_source);
            EXPECT_TRUE(result_is(*c, x, y, 0));
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c->nufli.bug_hires_bytes[y][i], 0);
            EXPECT_EQ(c->nufli.bug_multi_bytes[y][i], 0);
            EXPECT_EQ(nufli_bitmap(*c)[(y / 8) * 320 + i * 8 + y % 8], 0);
        }
        EXPECT_EQ(nufli_bitmap(*c)[(y / 8) * 320 + 3 * 8 + y % 8], 0xff);
        EXPECT_TRUE(result_is(*c, 24, y, 7));
    }
}

// A main sprite bit is stretched over two pixels, so the one at x 24 also covers x 25. The set
// bitmap bit hides it behind ink at 24, and the clear one lets it show at 25. Pixel 26 can show
// paper because the next sprite bit is clear.
TEST(RenderNufli, InkBesideSpriteSetsOneBitmapBitAndTheSpriteBit) {
    auto c = kolvane_test::make_nufli_converter();
    paint_rect(*c, 24, 0, 8, 1, 2);
    paint(*c, 24, 0, 1);
    paint(*c, 25, 0, 3);
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    set_cell(*c, 0, 3, 1, 2);
    set_cell(*c, 0, 4, -1, 0);  // the black next cell shows paper, not the sprite
    sprite_colour(*c)[0] = 3;
    render_nufli(*c, kolvane_test::test_workers());
    EXPECT_EQ(c->nufli.pixel_source[24], ink);
    EXPECT_EQ(c->nufli.pixel_source[25], main_sprite);
    EXPECT_EQ(c->nufli.pixel_source[26], paper);
    EXPECT_EQ(nufli_bitmap(*c)[24], 0x80);
    EXPECT_EQ(sprite_bytes(*c)[0], 0x80);
    EXPECT_TRUE(result_is(*c, 24, 0, 1));
    EXPECT_TRUE(result_is(*c, 25, 0, 3));
    EXPECT_TRUE(result_is(*c, 26, 0, 2));
}

// Six strips of 48 pixels cover x 24 to 311. Column 39 lies beyond them and has to make do with
// ink or paper, even though the picture wants colour 3 there.
TEST(RenderNufli, Column39NeverShowsTheSprite) {
    auto c = kolvane_test::make_nufli_converter();
    paint_rect(*c, 296, 50, 24, 1, 3);
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    for (int column = 37; column < 40; ++column) set_cell(*c, 50, column, 1, 2);
    sprite_colour(*c)[50 * 6 + 5] = 3;
    render_nufli(*c, kolvane_test::test_workers());
    // Byte 17 covers x 296 to 311, the painted part within the strip. Byte 16 covers x 280 to 295,
    // in cells this test gives no ink or paper.
    EXPECT_EQ(sprite_bytes(*c)[50 * 18 + 16], 0xff);
    EXPECT_EQ(sprite_bytes(*c)[50 * 18 + 17], 0xff);
    for (int x = 296; x < 312; ++x) EXPECT_EQ(c->nufli.pixel_source[50 * 320 + x], main_sprite) << x;
    for (int x = 312; x < 320; ++x) {
        EXPECT_NE(c->nufli.pixel_source[50 * 320 + x], main_sprite) << x;
        EXPECT_FALSE(result_is(*c, x, 50, 3)) << x;
    }
}

// Sprite 0 has one bit for each pixel, sprite 7 one bit pair for two pixels. The pair 01 therefore
// spans x 0 and 1, and sprite 0 covers it at x 0.
TEST(RenderNufli, FliBugSpritesArePackedWithTheFliBugOn) {
    auto c = kolvane_test::make_nufli_converter();
    c->settings.render_flibug = 1;
    paint_rect(*c, 0, 0, 24, 1, 2);
    paint(*c, 0, 0, 3);  // sprite 0 on the left pixel,
    paint(*c, 1, 0, 4);  // sprite 7's bit pair 01 on the right one
    paint_rect(*c, 20, 0, 4, 1, 6);  // bit pair 10 in the last two pairs
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    for (int column = 0; column < 3; ++column) set_cell(*c, 0, column, 1, 2);
    // The register order is sprite 0, then bit pairs 01, 11 and 10, so colour 6 belongs to pair
    // 10.
    const int registers[4] = {3, 4, 5, 6};
    for (int r = 0; r < 4; ++r) bug_register_colour(*c)[r][0] = registers[r];
    render_nufli(*c, kolvane_test::test_workers());
    EXPECT_EQ(c->nufli.pixel_source[0], bug_hires);
    EXPECT_EQ(c->nufli.pixel_source[1], bug_multi_01);
    EXPECT_EQ(c->nufli.pixel_source[2], paper);
    EXPECT_EQ(c->nufli.bug_hires_bytes[0][0], 0x80);
    EXPECT_EQ(c->nufli.bug_multi_bytes[0][0], 0x40);
    // This byte holds x 16 to 23 as four bit pairs; 00 00 10 10 makes 0x0a.
    EXPECT_EQ(c->nufli.bug_multi_bytes[0][2], 0x0a);
    EXPECT_EQ(c->nufli.bug_hires_bytes[0][2], 0);
    EXPECT_TRUE(result_is(*c, 0, 0, 3));
    EXPECT_TRUE(result_is(*c, 1, 0, 4));
    EXPECT_TRUE(result_is(*c, 23, 0, 6));
}

}  // namespace
