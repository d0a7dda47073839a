// The FLI-bug area: where a bug register's colour change can be switched,
// which colours the search considers, and what the step records into the
// switches and bug_register_colour.
#include <gtest/gtest.h>

#include <string>

#include "colour/colour.h"
#include "support/nufli_fixture.h"

using namespace kolvane;
using kolvane_test::paint;
using kolvane_test::paint_rect;

namespace {

constexpr char no_switch_warning[] =
    "ERROR: kolvane: Not enough switches available for this action, should not happen\n";

// Which bug register a switch value loads, or -1 for a sprite colour, a
// re-arm write or an unset switch.
int bug_register_of(int32_t value) {
    switch (value >> 4) {
        case 0x7: return 0;
        case 0x5: return 1;
        case 0x6: return 2;
        case 0xe: return 3;
        default: return -1;
    }
}

int bug_switch_count(const Converter& c) {
    int n = 0;
    for (int k = 0; k <= 100; ++k)
        for (int j = 0; j < 6; ++j) n += bug_register_of(c.nufli.switches.value[k][j]) >= 0;
    return n;
}

// The state the pipeline leaves before the FLI-bug step, with every main
// sprite off (so every switch of rows 1..100 but switch 0 is free).
std::unique_ptr<Converter> prepared(void (*draw)(Converter&), int lower_free = -1) {
    auto c = kolvane_test::make_nufli_converter();
    c->settings.render_flibug = 1;
    paint_rect(*c, 0, 0, 320, 200, 15);
    draw(*c);
    analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    count_free_switches(*c);
    if (lower_free >= 0) c->nufli.switches.lower_free = lower_free;
    return c;
}

// Red (2) and light grey pixel pairs side by side on every line: the grey
// is ink or the FLI bug's grey, the red needs a bug register on the bug
// lines and is ink or paper on the others.
void red_and_grey(Converter& c) {
    for (int x = 0; x < 24; x += 4) paint_rect(c, x, 0, 2, 200, 2);
}

TEST(FindSwitchLine, WalksBackOnlyWhileTheRegisterHasNoColour) {
    struct Case {
        const char* name;
        int y;
        int register_set_from;  // first line with a colour, -1 = never set
        int free_rows[3];       // rows with a free switch (-1 = unused); all others have none
        bool all_free;
        bool may_change;
        int line;
    };
    const Case cases[] = {
        {"never set: back to line 0", 40, -1, {-1, -1, -1}, true, true, 0},
        {"never set: the lowest free row", 20, -1, {3, 7, -1}, false, true, 6},
        {"never set: no free row at all", 20, -1, {-1, -1, -1}, false, false, 22},
        {"never set: free rows only below", 20, -1, {11, 12, -1}, false, false, 22},
        {"set: only the row of its own pair", 20, 4, {-1, -1, -1}, true, true, 20},
        {"set: that row is taken", 20, 4, {3, 9, 11}, false, false, 22},
        {"set two lines above", 20, 18, {10, 8, -1}, false, true, 20},
        {"first pair: row 0", 0, -1, {0, -1, -1}, false, true, 0},
        {"first pair: row 0 taken", 0, -1, {-1, -1, -1}, false, false, 2},
    };
    for (const Case& tc : cases) {
        auto c = kolvane_test::make_nufli_converter();
        for (int k = 0; k < 101; ++k) c->nufli.switches.free_work[k] = tc.all_free ? 1 : 0;
        for (int row : tc.free_rows)
            if (row >= 0) c->nufli.switches.free_work[row] = 2;
        // Register 1 is the one asked about; register 0 always has a colour,
        // which must not stop register 1's walk.
        for (int m = 0; m < 200; ++m) {
            bug_register_colour(*c)[0][m] = 3;
            if (tc.register_set_from >= 0 && m >= tc.register_set_from) bug_register_colour(*c)[1][m] = 4;
        }
        int line = -99;
        EXPECT_EQ(find_switch_line(*c, tc.y, 1, line), tc.may_change) << tc.name;
        EXPECT_EQ(line, tc.line) << tc.name;
    }
}

TEST(BugColourPresent, LooksAtColumns0To2OfBothLinesOfThePair) {
    auto c = kolvane_test::make_nufli_converter();
    c->colours.block_colour_count[40][2][5] = 1;  // line 40, column 2
    c->colours.block_colour_count[41][0][6] = 3;  // line 41, column 0
    c->colours.block_colour_count[40][3][7] = 8;  // column 3 is outside the area
    c->colours.block_colour_count[42][1][8] = 8;  // line 42 belongs to the next pair
    c->colours.block_colour_count[39][1][9] = 8;  // line 39 to the one before
    EXPECT_TRUE(bug_colour_present(*c, 40, -1));
    EXPECT_TRUE(bug_colour_present(*c, 40, 5));
    EXPECT_TRUE(bug_colour_present(*c, 40, 6));
    EXPECT_FALSE(bug_colour_present(*c, 40, 7));
    EXPECT_FALSE(bug_colour_present(*c, 40, 8));
    EXPECT_FALSE(bug_colour_present(*c, 40, 9));
    EXPECT_FALSE(bug_colour_present(*c, 40, 0));
}

TEST(ConvertBugArea, AFirstColourBecomesTheInitialValueAndAnUnchangedOneUsesNoSwitch) {
    auto c = prepared(red_and_grey);
    convert_bug_area(*c, kolvane_test::test_workers());
    // The red is needed from line 2 (the first bug lines) on, in one
    // register (sprite 7's colour: the others can be spared first); it
    // walks back to line 0, so the displayer loads it before the picture.
    for (int y = 0; y < 200; ++y) {
        EXPECT_EQ(bug_register_colour(*c)[3][y], 2) << y;
        for (int r = 0; r < 3; ++r) EXPECT_EQ(bug_register_colour(*c)[r][y], -1) << r << " " << y;
    }
    EXPECT_EQ(bug_switch_count(*c), 0);
    for (int k = 1; k <= 100; ++k) EXPECT_EQ(c->nufli.switches.free_colour_count[k], 5) << k;
    for (int y = 0; y < 200; ++y) {
        for (int column = 0; column < 3; ++column) {
            if (y % 8 < 2) continue;
            EXPECT_EQ(ink_colour(*c)[y * 40 + column], 15) << y;
            EXPECT_EQ(paper_colour(*c)[y * 40 + column], -1) << y;
        }
    }
}

// Three colours in each cell of lines 8 and 9, so that a bug register
// takes light grey there; grey bug lines below.
void grey_register_then_grey(Converter& c) {
    for (int x = 0; x < 24; x += 8) {
        paint_rect(c, x, 8, 2, 2, 2);
        paint_rect(c, x + 2, 8, 2, 2, 6);
    }
}

TEST(ConvertBugArea, AGreyRegisterIsSearchedAsOffOnTheBugLinesAndKeepsItsGrey) {
    auto c = prepared(grey_register_then_grey);
    convert_bug_area(*c, kolvane_test::test_workers());
    int grey_registers = 0;
    for (int r = 0; r < 4; ++r) {
        const int32_t colour = bug_register_colour(*c)[r][8];
        if (colour == 15) ++grey_registers;
        for (int y = 0; y < 200; ++y) EXPECT_EQ(bug_register_colour(*c)[r][y], colour) << r << " " << y;
    }
    EXPECT_EQ(grey_registers, 1);
    EXPECT_EQ(bug_switch_count(*c), 0);
}

// From line 124 on, the red of the bug registers alternates with green (5)
// pair by pair.
void alternating_below_124(Converter& c) {
    red_and_grey(c);
    for (int y = 124; y < 200; y += 2)
        if ((y / 2) % 2 == 0)
            for (int x = 0; x < 24; x += 4) paint_rect(c, x, y, 2, 2, 5);
}

TEST(ConvertBugArea, ChangesInLines124To165SpendTheSparesOfTheReArmRows) {
    // Two spare switches over the eight that the re-arm writes need.
    auto c = prepared(alternating_below_124, 10);
    testing::internal::CaptureStderr();
    convert_bug_area(*c, kolvane_test::test_workers());
    const std::string err = testing::internal::GetCapturedStderr();

    // Sprite 7's colour switches to 5 at line 124 through row 62 and back
    // to red at line 126 through row 63; then only 8 spares are left and
    // nothing is reserved any more.
    int32_t(&registers)[4][201] = bug_register_colour(*c);
    for (int y = 0; y < 200; ++y) {
        const int32_t expected = y >= 124 && y < 126 ? 5 : 2;
        EXPECT_EQ(registers[3][y], expected) << y;
    }
    EXPECT_EQ(c->nufli.switches.value[62][5], 0xe5);
    EXPECT_EQ(c->nufli.switches.value[63][5], 0xe2);
    EXPECT_EQ(c->nufli.switches.free_count[62], 5);
    EXPECT_EQ(c->nufli.switches.free_colour_count[63], 4);
    EXPECT_EQ(bug_switch_count(*c), 2);
    EXPECT_EQ(c->nufli.switches.lower_free, 8);

    // Every later bug-line pair that wants 5 again (y mod 8 = 4, from 132
    // to 196) has no budget and drops the change with a warning.
    std::string expected_err;
    for (int y = 132; y <= 196; y += 8) expected_err += no_switch_warning;
    EXPECT_EQ(err, expected_err);
}

TEST(ConvertBugArea, WithoutSparesEveryChangeIsDroppedWithAWarning) {
    auto c = prepared(red_and_grey, 8);
    testing::internal::CaptureStderr();
    convert_bug_area(*c, kolvane_test::test_workers());
    const std::string err = testing::internal::GetCapturedStderr();
    std::string expected;
    for (int y = 2; y < 200; y += 2)
        if (y % 8 >= 2) expected += no_switch_warning;
    EXPECT_EQ(err, expected);
    for (int r = 0; r < 4; ++r)
        for (int y = 0; y < 200; ++y) EXPECT_EQ(bug_register_colour(*c)[r][y], -1);
    EXPECT_EQ(bug_switch_count(*c), 0);
}

// Twelve colours side by side on lines 130 and 131: more than the bug
// lines can show, so no order reaches an error of 0.
void many_colours_on_130(Converter& c) {
    for (int x = 0; x < 24; x += 2) paint_rect(c, x, 130, 2, 2, x / 2 + 1);
}

struct BugRun {
    std::string out;
    uint64_t error;
    int32_t registers[4][200];
};

BugRun run_bug_area(void (*draw)(Converter&), int lower_free, bool multipass) {
    auto c = prepared(draw, lower_free);
    c->settings.quiet = 0;
    c->settings.multipass = multipass ? 1 : 0;
    BugRun run{};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run.error = convert_bug_area(*c, kolvane_test::test_workers());
    run.out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    for (int r = 0; r < 4; ++r)
        for (int y = 0; y < 200; ++y) run.registers[r][y] = bug_register_colour(*c)[r][y];
    return run;
}

TEST(ConvertBugArea, MultipassTriesMoreOrdersOnlyWhileSomeButNotAllChangesHaveASwitch) {
    struct Case {
        const char* name;
        void (*draw)(Converter&);
        int lower_free;
        bool more_orders;
    };
    const Case cases[] = {
        // Every register reserves a switch: budget 4.
        {"all switches free", many_colours_on_130, -1, false},
        // Nothing is reserved: budget 0.
        {"no spare switch", many_colours_on_130, 8, false},
        // One spare: only the first register of an order gets a switch.
        {"one spare switch", many_colours_on_130, 9, true},
        // One spare, but every pair is shown exactly by the first order.
        {"one spare, exact picture", red_and_grey, 9, false},
    };
    for (const Case& tc : cases) {
        const BugRun single = run_bug_area(tc.draw, tc.lower_free, false);
        const BugRun multi = run_bug_area(tc.draw, tc.lower_free, true);
        if (tc.more_orders) {
            EXPECT_GT(multi.out.size(), single.out.size()) << tc.name;
            EXPECT_LE(multi.error, single.error) << tc.name;
        } else {
            EXPECT_EQ(multi.out, single.out) << tc.name;
            EXPECT_EQ(multi.error, single.error) << tc.name;
        }
    }
}

TEST(ConvertBugArea, ProgressLinesOncePerColourOfSprite0AndANewlineAtTheEnd) {
    const BugRun run = run_bug_area(red_and_grey, -1, false);
    // Line pair 0: sprite 0's colour runs from 15 and the first value
    // already reaches an error of 0 (ink and paper alone show the pair).
    const std::string first = "Processing fli bug: Pr0ncessing line #0   15 0 0 0    \n\e[A";
    ASSERT_GE(run.out.size(), first.size());
    EXPECT_EQ(run.out.substr(0, first.size()), first);
    EXPECT_NE(run.out.find("Processing fli bug: Pr0ncessing line #198   "), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.size() - 5), "\n\e[A\n");
    EXPECT_EQ(run.out.find("line #200"), std::string::npos);
}

}  // namespace
