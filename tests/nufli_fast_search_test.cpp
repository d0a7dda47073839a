// The tabulated sprite search must give exactly what evaluate_cells gives,
// and a conversion must not depend on the number of worker threads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "colour/colour.h"
#include "nufli/strip_costs.h"
#include "support/bmp_fixture.h"
#include "support/nufli_fixture.h"
#include "support/run_tool.h"
#include "support/thread_runs.h"

using namespace kolvane;
using namespace kolvane_test;

namespace {

// Pictures that stress different parts of the search: random colours,
// few colours, and runs that let ink, paper or sprite reproduce a cell.
void paint_test_picture(Converter& c, int kind, std::mt19937& rng) {
    // Both distributions include their upper bound, so colour covers all 16 palette indices and
    // few picks one of three entries.
    std::uniform_int_distribution<int> colour(0, 15), few(0, 2);
    // Drawn for every kind, and the three may coincide, which leaves kind 1 with fewer distinct
    // colours.
    const int palette3[3] = {colour(rng), colour(rng), colour(rng)};
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; x += 2) {
            const int v = kind == 0 ? colour(rng) : kind == 1 ? palette3[few(rng)] : (x / 16 + y / 3) % 16;
            paint(c, x, y, v);
            // Only kind 0 gives the right pixel its own colour; in the other kinds a pixel pair is
            // uniform, so one stretched sprite bit can match it.
            paint(c, x + 1, y, kind == 0 ? colour(rng) : v);
        }
    // Must follow the last paint, because the searches work from this analysis of the finished
    // picture.
    analyse_pixel_colours(c.settings, c.pictures.working_picture, c.colours, kolvane_test::test_workers());
}

}  // namespace

// evaluate_cells serves as the reference: its error and the ink and paper it leaves in the
// converter are recorded, then the tables must reproduce both.
TEST(FastSpriteSearch, StripErrorAndChoiceEqualCellEvaluation) {
    std::mt19937 rng(7);
    // One object serves all rounds, so start_strip_costs also has to clear what the previous strip
    // and pair left behind.
    static StripCosts costs;
    for (int kind = 0; kind < 3; ++kind) {
        auto c = make_nufli_converter();
        paint_test_picture(*c, kind, rng);
        std::uniform_int_distribution<int> strip(0, 5), pair(0, 99), sprite(-1, 15);
        for (int round = 0; round < 40; ++round) {
            const int s = strip(rng), y = 2 * pair(rng);
            start_strip_costs(*c, costs, s, y);
            // All eight trials share one set of tables, so a result that depended on earlier
            // queries would show up.
            for (int trial = 0; trial < 8; ++trial) {
                const int a = sprite(rng), b = trial == 0 ? -1 : sprite(rng);
                const SourceColours first = source_colours({{main_sprite, a}});
                const SourceColours second = source_colours({{main_sprite, b}});
                const uint64_t plain = evaluate_cells(*c, 24 + 48 * s, y, 48, first, second);
                int32_t ink[12], paper[12];
                for (int n = 0; n < 12; ++n) {
                    const int line = y + n / 6, column = 3 + 6 * s + n % 6;
                    ink[n] = ink_colour(*c)[line * 40 + column];
                    paper[n] = paper_colour(*c)[line * 40 + column];
                    // 99 is no palette index, so a cell that store_strip_choice leaves unwritten
                    // cannot pass by keeping the reference value.
                    ink_colour(*c)[line * 40 + column] = paper_colour(*c)[line * 40 + column] = 99;
                }
                ASSERT_EQ(strip_error(costs, a, b), plain) << "kind " << kind << " s " << s << " y " << y;
                store_strip_choice(*c, costs, s, y, a, b);
                for (int n = 0; n < 12; ++n) {
                    const int line = y + n / 6, column = 3 + 6 * s + n % 6;
                    ASSERT_EQ(ink_colour(*c)[line * 40 + column], ink[n]);
                    ASSERT_EQ(paper_colour(*c)[line * 40 + column], paper[n]);
                }
            }
        }
    }
}

namespace {

// Every line pair of every strip wants a new sprite colour from line 2k - 1
// on, so the switches of rows 62..82 run out and the later strips must keep
// their colours there.
std::string switch_hungry_bmp() {
    static const uint8_t pepto_rgb[16][3] = {
        {0, 0, 0},       {255, 255, 255}, {104, 55, 43},   {112, 164, 178}, {111, 61, 134},  {88, 141, 67},
        {53, 40, 121},   {184, 199, 111}, {111, 79, 37},   {67, 57, 0},     {154, 103, 89},  {68, 68, 68},
        {108, 108, 108}, {154, 210, 132}, {108, 94, 181},  {149, 149, 149}};
    static const int changing[11] = {2, 3, 4, 6, 7, 8, 10, 13, 14, 12, 11};
    BmpLayout layout;
    layout.width = 320;
    layout.height = 200;
    return make_bmp(layout, [](int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) {
        // Integer division truncates towards zero, so x below 24 also counts as strip 0, while x
        // from 312 on gives 6.
        const int strip = (x - 24) / 48;
        const int z = changing[(((y + 1) / 2) * 3 + strip + 11) % 11];
        const int k = (x % 8) / 2;
        // Each cell reads z, white, black, z in pixel pairs: three colours, one more than ink and
        // paper can supply, which leaves one for the sprite.
        const int colour = k == 1 ? 1 : k == 2 ? 0 : z;
        r = pepto_rgb[colour][0];
        g = pepto_rgb[colour][1];
        b = pepto_rgb[colour][2];
    });
}

}  // namespace

TEST(FastSpriteSearch, SwitchHungryPictureMatchesThePlainSearch) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/hungry.bmp", switch_hungry_bmp());
    // The single-thread run is both what the pinned fingerprints check and the baseline for the
    // other thread counts.
    const ConversionOutputs one = convert_with_threads(dir + "/hungry.bmp", {}, "1");
    // Pinned from the plain search, one strip after the other.
    EXPECT_EQ(fingerprint(one.result), "15cfecbafa407c58");
    // The 2 skips the load address that precedes data loaded at 0x2000, so this takes the 0x900
    // bytes from 0x2400 on.
    EXPECT_EQ(fingerprint(one.nuf.substr(0x2400 - 0x2000 + 2, 0x900)), "9b6ba27728e00dc4");
    for (const char* threads : {"2", "3", "8"}) {
        const ConversionOutputs many = convert_with_threads(dir + "/hungry.bmp", {}, threads);
        EXPECT_EQ(many.nuf, one.nuf) << threads << " threads";
        EXPECT_EQ(many.result, one.result) << threads << " threads";
        EXPECT_EQ(many.out, one.out) << threads << " threads";
        EXPECT_EQ(many.err, one.err) << threads << " threads";
    }
}

// Nothing is pinned here: the runs are only compared with each other, so a change that alters
// every thread count alike still passes.
TEST(FastSpriteSearchSlow, RealPicturesDoNotDependOnTheThreadCount) {
    for (const char* picture : {"cat_320x200.bmp", "paint_brushes_320x200.bmp", "pixelart_wizard_title_320x200.bmp"}) {
        const ConversionOutputs one = convert_with_threads(picture_path(picture), {}, "1");
        for (const char* threads : {"2", "8"}) {
            const ConversionOutputs many = convert_with_threads(picture_path(picture), {}, threads);
            EXPECT_EQ(many.nuf, one.nuf) << picture << ", " << threads << " threads";
            EXPECT_EQ(many.result, one.result) << picture << ", " << threads << " threads";
            EXPECT_EQ(many.errormap, one.errormap) << picture << ", " << threads << " threads";
            EXPECT_EQ(many.out, one.out) << picture << ", " << threads << " threads";
            EXPECT_EQ(many.err, one.err) << picture << ", " << threads << " threads";
        }
    }
}
