// Free switches and the placing of the eight sprite re-arm writes.
#include <gtest/gtest.h>

#include "support/nufli_fixture.h"

using namespace kolvane;

namespace {

void set_sprite(Converter& c, int y, int s, int colour) { sprite_colour(c)[y * 6 + s] = colour; }

TEST(CountFreeSwitches, ValuesAndFreeFlagsFollowTheSpriteColours) {
    auto c = kolvane_test::make_nufli_converter();
    // Strip 0 keeps colour 3 on every line; strip 1 is off (-1) except on
    // lines 9..12; strip 2 changes colour at line 21 (row 11).
    for (int y = 0; y < 200; ++y) {
        set_sprite(*c, y, 0, 3);
        set_sprite(*c, y, 1, y >= 9 && y <= 12 ? 4 : -1);
        set_sprite(*c, y, 2, y < 21 ? 7 : 8);
    }
    testing::internal::CaptureStderr();
    count_free_switches(*c);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const SwitchTables& t = c->nufli.switches;

    EXPECT_EQ(t.value[0][0], 3);
    EXPECT_EQ(t.value[0][1], 255);
    EXPECT_EQ(t.value[5][1], 4);    // line 9
    EXPECT_EQ(t.value[7][1], 255);  // line 13
    EXPECT_EQ(t.value[11][2], 8);   // line 21
    EXPECT_EQ(t.value[10][2], 7);
    for (int k = 0; k <= 100; ++k) {
        EXPECT_EQ(t.free[k][0], 1) << k;  // a colour that never changes
        EXPECT_EQ(t.free[k][3], 1) << k;  // sprites never shown
        const bool strip1_taken = k == 5;        // 255 -> 4; 4 -> 4 and 4 -> 255 are free
        const bool strip2_taken = k == 11;
        EXPECT_EQ(t.free[k][1], strip1_taken ? 0 : 1) << k;
        EXPECT_EQ(t.free[k][2], strip2_taken ? 0 : 1) << k;
        EXPECT_EQ(t.free_count[k], 6 - strip1_taken - strip2_taken) << k;
        EXPECT_EQ(t.free_colour_count[k], t.free_count[k] - 1) << k;
    }
    EXPECT_EQ(t.lower_free, 21 * 6);
}

TEST(CountFreeSwitches, WarnsOnEveryCallThatSeesAShortage) {
    auto c = kolvane_test::make_nufli_converter();
    // All six sprites change colour at every switch row: nothing is free
    // in rows 1..100, except row 70 where one sprite keeps its colour.
    for (int y = 0; y < 200; ++y)
        for (int s = 0; s < 6; ++s) set_sprite(*c, y, s, ((y + 1) / 2 + s) % 3 + 5);
    set_sprite(*c, 139, 4, sprite_colour(*c)[137 * 6 + 4]);
    set_sprite(*c, 140, 4, sprite_colour(*c)[137 * 6 + 4]);
    testing::internal::CaptureStderr();
    count_free_switches(*c);
    count_free_switches(*c);
    const std::string message =
        "ERROR: kolvane: not enough switches for change of spritepointers. This is a serious problem and will "
        "make your pic look b0rken.\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), message + message);
    EXPECT_EQ(c->nufli.switches.lower_free, 1);
    EXPECT_EQ(c->nufli.switches.free_count[70], 1);
    EXPECT_EQ(c->nufli.switches.free_count[0], 6);

    // With the one free switch only sprite 0's write is placed.
    place_sprite_rearm(*c);
    EXPECT_EQ(c->nufli.switches.value[70][4], 0x11);
    for (int k = 62; k <= 82; ++k)
        for (int j = 0; j < 6; ++j)
            if (k != 70 || j != 4) {
                EXPECT_LT(c->nufli.switches.value[k][j], 0x10) << k << " " << j;
            }
}

// Free switches only where the test says, in rows 62..82.
void free_only(SwitchTables& t, std::initializer_list<std::pair<int, int>> row_and_first_free) {
    for (int k = 0; k <= 100; ++k) {
        for (int j = 0; j < 6; ++j) {
            t.free[k][j] = 0;
            t.value[k][j] = j;
        }
        t.free_count[k] = 0;
        t.free_colour_count[k] = 0;
    }
    for (const auto& [k, first] : row_and_first_free) {
        for (int j = first; j < 6; ++j) t.free[k][j] = 1;
        t.free_count[k] = 6 - first;
        t.free_colour_count[k] = t.free_count[k] - t.free[k][0];
    }
}

TEST(PlaceSpriteRearm, RowsWithMostFreeSwitchesFirstFromTheBottom) {
    auto c = kolvane_test::make_nufli_converter();
    SwitchTables& t = c->nufli.switches;
    free_only(t, {});
    // Six free switches in every row 62..82.
    for (int k = 62; k <= 82; ++k) {
        for (int j = 0; j < 6; ++j) t.free[k][j] = 1;
        t.free_count[k] = 6;
        t.free_colour_count[k] = 5;
    }
    place_sprite_rearm(*c);
    for (int n = 0; n < 8; ++n) {
        const int k = 82 - n;
        EXPECT_EQ(t.value[k][5], 0x11 + 2 * n) << k;
        EXPECT_EQ(t.free[k][5], 0);
        EXPECT_EQ(t.free_count[k], 5);
        EXPECT_EQ(t.free_colour_count[k], 4);
    }
    for (int k = 62; k <= 74; ++k) EXPECT_EQ(t.free_count[k], 6) << k;
}

TEST(PlaceSpriteRearm, OneWritePerRowAndPass) {
    auto c = kolvane_test::make_nufli_converter();
    SwitchTables& t = c->nufli.switches;
    free_only(t, {{70, 2}, {64, 2}});  // switches 2..5 free in rows 70 and 64
    place_sprite_rearm(*c);
    const int expected_70[6] = {0, 1, 0x1d, 0x19, 0x15, 0x11};
    const int expected_64[6] = {0, 1, 0x1f, 0x1b, 0x17, 0x13};
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(t.value[70][j], expected_70[j]) << j;
        EXPECT_EQ(t.value[64][j], expected_64[j]) << j;
    }
    EXPECT_EQ(t.free_count[70], 0);
    EXPECT_EQ(t.free_count[64], 0);
}

}  // namespace
