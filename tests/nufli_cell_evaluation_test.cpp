// Ink and paper of cells: the search order, its early stop, and the tidy
// rules that give up colours another source shows anyway.
#include <gtest/gtest.h>

#include "colour/colour.h"
#include "support/nufli_fixture.h"

using namespace kolvane;
using kolvane_test::paint;
using kolvane_test::paint_rect;
using kolvane_test::source_colours;

namespace {

int32_t ink_at(Converter& c, int y, int column) { return ink_colour(c)[y * 40 + column]; }
int32_t paper_at(Converter& c, int y, int column) { return paper_colour(c)[y * 40 + column]; }

TEST(EvaluateCells, OneColouredCellInColumn39) {
    auto c = kolvane_test::make_nufli_converter();
    paint_rect(*c, 312, 10, 8, 2, 6);
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    const SourceColours none = source_colours({});
    EXPECT_EQ(evaluate_cells(*c, 312, 10, 8, none, none), 0u);
    // Ink 15 is tried first and paper 6 reproduces the cell: the search
    // ends after that sweep, before ink 6 could be tried.
    for (int y : {10, 11}) {
        EXPECT_EQ(ink_at(*c, y, 39), 15);
        EXPECT_EQ(paper_at(*c, y, 39), 6);
    }
}

TEST(EvaluateCells, TidyRulesOfOneColouredCells) {
    struct Case {
        int colour;
        int sprite_first, sprite_second;  // main sprite colours of the two lines
        int ink, paper;
    };
    const Case cases[] = {
        {6, -1, -1, 15, 6},
        {6, 6, 6, 15, -1},        // sprite shows the colour: paper given up
        {6, 6, 2, 15, 6},         // sprite has it on one line only: kept
        {15, -1, -1, 15, -1},     // ink 15 = paper 15: paper given up
        {15, 15, 15, -1, -1},     // the sprite alone shows the colour
        {0, -1, -1, 15, 0},
    };
    for (const Case& k : cases) {
        auto c = kolvane_test::make_nufli_converter();
        paint_rect(*c, 72, 20, 8, 2, k.colour);
        analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
        const uint64_t error = evaluate_cells(*c, 72, 20, 8, source_colours({{main_sprite, k.sprite_first}}),
                                              source_colours({{main_sprite, k.sprite_second}}));
        EXPECT_EQ(error, 0u);
        for (int y : {20, 21}) {
            EXPECT_EQ(ink_at(*c, y, 9), k.ink) << "colour " << k.colour << " sprite " << k.sprite_first;
            EXPECT_EQ(paper_at(*c, y, 9), k.paper) << "colour " << k.colour << " sprite " << k.sprite_first;
        }
    }
}

TEST(EvaluateCells, InkThatTheSpriteShowsIsGivenUp) {
    auto c = kolvane_test::make_nufli_converter();
    // Every pair is (6, 2): ink 6 beside paper 2 is found first (ink runs
    // from 15 down), but sprite 6 behind clear bits shows the 6 as well.
    for (int y = 40; y < 42; ++y)
        for (int x = 120; x < 128; x += 2) {
            paint(*c, x, y, 6);
            paint(*c, x + 1, y, 2);
        }
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    const SourceColours sprite = source_colours({{main_sprite, 6}});
    EXPECT_EQ(evaluate_cells(*c, 120, 40, 8, sprite, sprite), 0u);
    EXPECT_EQ(ink_at(*c, 40, 15), 2);
    EXPECT_EQ(paper_at(*c, 40, 15), -1);
    EXPECT_EQ(ink_at(*c, 41, 15), 2);
    // Rendered with the tidied colours the pair still costs nothing.
    const PairChoice pair = choose_pair(*c, 40 * picture_width + 120, source_colours({{ink, 2}, {main_sprite, 6}}));
    EXPECT_EQ(pair.left, main_sprite);
    EXPECT_EQ(pair.right, ink);
    EXPECT_EQ(pair.cost, 0u);
}

TEST(EvaluateCells, FliBugLinesOfferOnlyInk15) {
    for (int y : {2, 4, 6, 10}) {
        auto c = kolvane_test::make_nufli_converter();
        paint_rect(*c, 0, y, 24, 2, 6);
        analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
        const SourceColours bug = source_colours({{bug_hires, 6}});
        EXPECT_EQ(evaluate_cells(*c, 0, y, 24, bug, bug), 0u);
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(ink_at(*c, y, column), 15) << y;
            EXPECT_EQ(paper_at(*c, y, column), -1) << y;
            EXPECT_EQ(ink_at(*c, y + 1, column), 15) << y;
        }
    }
    // On the first two lines of a character row the cells are free.
    auto c = kolvane_test::make_nufli_converter();
    paint_rect(*c, 0, 8, 24, 2, 6);
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    const SourceColours none = source_colours({});
    EXPECT_EQ(evaluate_cells(*c, 0, 8, 24, none, none), 0u);
    EXPECT_EQ(ink_at(*c, 8, 1), 15);
    EXPECT_EQ(paper_at(*c, 8, 1), 6);
}

TEST(EvaluateCells, RunErrorIsTheSumOfItsCellsAndWidthZeroDoesNothing) {
    auto c = kolvane_test::make_nufli_converter();
    // Three colours in each of two cells, and no sprite: not exact.
    for (int x = 200; x < 216; ++x) {
        paint(*c, x, 60, x % 3 == 0 ? 1 : 0);
        paint(*c, x, 61, x % 4 == 0 ? 7 : 0);
    }
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    const SourceColours none = source_colours({});
    const uint64_t first = evaluate_cells(*c, 200, 60, 8, none, none);
    const uint64_t second = evaluate_cells(*c, 208, 60, 8, none, none);
    EXPECT_GT(first, 0u);
    EXPECT_GT(second, 0u);
    EXPECT_EQ(evaluate_cells(*c, 200, 60, 16, none, none), first + second);

    EXPECT_EQ(evaluate_cells(*c, 0, 100, 0, none, none), 0u);
    for (int column = 0; column < 40; ++column) {
        EXPECT_EQ(ink_at(*c, 100, column), -1);
        EXPECT_EQ(paper_at(*c, 100, column), -1);
    }
}

}  // namespace
