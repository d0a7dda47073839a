// The colour model: the weighted distance, the luminance of the destination
// colours, the 81 allowed mixes, quantisation with its tie rules and its
// transcoding between the two palettes, and the per-pixel analysis.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <tuple>

#include "colour/colour.h"
#include "io/picture_files.h"
#include "support/converter_fixture.h"
#include "support/run_tool.h"

using kolvane_test::converter_from_args;
using kolvane_test::fill_picture;
using kolvane_test::new_converter;
using kolvane_test::palette_colour;
using kolvane_test::pixel;
using kolvane_test::Rgb;
using kolvane_test::set_pixel;

namespace {

// The colour of mix i in a palette: the per-channel floor of the average.
Rgb mix_colour(const kolvane::Palette& p, int i) {
    // i must be 0 to 80, as nothing here checks it. Entries 65 to 80 pair a colour with itself, so
    // their average is the plain palette colour and solid colours need no separate case.
    const kolvane::ColourMix m = kolvane::mix_table[i];
    return {(p.colour[m.first][0] + p.colour[m.second][0]) / 2, (p.colour[m.first][1] + p.colour[m.second][1]) / 2,
            (p.colour[m.first][2] + p.colour[m.second][2]) / 2};
}

// A converter set up from the arguments, with every pixel of the working
// picture black.
kolvane_test::ConverterPtr set_up(const std::vector<std::string>& args) {
    // The arguments have to be applied first, because the luminance and mix tables that the tests
    // read after this call depend on the chosen palettes. "in.bmp" is only a name here: the tests
    // that need a real picture call read_bmp themselves.
    auto c = converter_from_args(args);
    kolvane::set_up_conversion(*c);
    return c;
}

}  // namespace

// The expected values fit weights of 30, 59 and 11 hundredths for red, green and blue, applied to
// absolute differences and truncated once after the sum. Pure blue gives 255 * 11 / 100 = 28.05,
// so 28. For (100, 100, 100) against (101, 99, 101) the sum is 30 + 59 + 11 = 100, which gives
// exactly 1; signed differences would cancel to 0.
TEST(ColourDistance, WeightedMeanOfTheChannelDifferences) {
    struct Case {
        Rgb pixel, colour;
        int distance;
    };
    // A converter without any set-up is enough, since colour_distance gets the picture and the
    // colour as arguments.
    auto c = new_converter();
    for (const Case& t : {
             Case{{10, 20, 30}, {10, 20, 30}, 0},
             Case{{255, 255, 255}, {0, 0, 0}, 255},
             Case{{0, 0, 0}, {255, 255, 255}, 255},
             Case{{255, 0, 0}, {0, 0, 0}, 76},
             Case{{0, 255, 0}, {0, 0, 0}, 150},
             Case{{0, 0, 255}, {0, 0, 0}, 28},
             // The smallest difference in one channel that counts.
             Case{{100, 100, 100}, {103, 100, 100}, 0},
             Case{{100, 100, 100}, {104, 100, 100}, 1},
             Case{{100, 100, 100}, {96, 100, 100}, 1},
             Case{{100, 100, 100}, {100, 101, 100}, 0},
             Case{{100, 100, 100}, {100, 98, 100}, 1},
             Case{{100, 100, 100}, {100, 100, 109}, 0},
             Case{{100, 100, 100}, {100, 100, 90}, 1},
             Case{{100, 100, 100}, {101, 99, 101}, 1},
             Case{{100, 100, 100}, {110, 110, 110}, 10},
             Case{{0, 0, 0}, {11, 11, 11}, 11},
         }) {
        // Read from the pixel asked for, also in the last line and column.
        for (auto [x, y] : {std::pair{0, 0}, std::pair{319, 199}, std::pair{17, 101}}) {
            // The background must give another distance than the tested pixel, or reading the
            // wrong position would go unnoticed. For a black colour the fill is (90, 0, 0) at
            // distance 27, close to but not equal to the 28 of the pure blue case.
            fill_picture(c->pictures.working_picture, {t.colour.r ^ 0x5A, 0, 0});
            set_pixel(c->pictures.working_picture, x, y, t.pixel);
            EXPECT_EQ(kolvane::colour_distance(c->pictures.working_picture, x, y, t.colour.r, t.colour.g, t.colour.b), t.distance)
                << t.pixel.r << "," << t.pixel.g << "," << t.pixel.b << " vs " << t.colour.r << "," << t.colour.g
                << "," << t.colour.b << " at " << x << "," << y;
        }
    }
}

// Pepto colour 6, (53, 40, 121), shows the truncation: 53 * 30 + 40 * 59 + 121 * 11 = 5281, and
// 5281 / 100 gives 52. Truncating each channel first would give 15 + 23 + 13 = 51, and rounding
// would give 53.
TEST(Luminance, OfBothPalettesTruncatedAfterTheSum) {
    const int32_t pepto_luminance[16] = {0, 255, 68, 149, 84, 116, 52, 184, 83, 53, 116, 68, 108, 184, 107, 149};
    const int32_t deekay_luminance[16] = {0, 255, 58, 169, 102, 126, 30, 213, 95, 38, 151, 70, 138, 203, 131, 186};
    auto p = set_up({"in.bmp"});
    auto d = set_up({"in.bmp", "--dest-palette", "deekay"});
    // The source palette plays no part.
    auto s = set_up({"in.bmp", "--src-palette", "deekay"});
    // Apart from black and white, every entry differs between the two expected tables, so a
    // luminance taken from the wrong palette fails at 14 indices.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p->colours.dest_luminance[i], pepto_luminance[i]) << "pepto " << i;
        EXPECT_EQ(d->colours.dest_luminance[i], deekay_luminance[i]) << "deekay " << i;
        EXPECT_EQ(s->colours.dest_luminance[i], pepto_luminance[i]) << "source deekay " << i;
    }
}

// mix_index turns a pair of colour numbers, in either order, into its number in mix_table, with -1
// for a pair that is not allowed. The pair 0/11 is in the table twice, as mix 16 and mix 55, and
// the index holds the later one. Quantisation instead settles on the earlier one.
TEST(Mixes, IndexTableWithTheDuplicatePair) {
    auto c = set_up({"in.bmp"});
    EXPECT_EQ(c->settings.mix_count, 81);
    EXPECT_EQ(c->colours.mix_index[0][11], 55);
    EXPECT_EQ(c->colours.mix_index[11][0], 55);
    EXPECT_EQ(c->colours.mix_index[0][1], -1);
    EXPECT_EQ(c->colours.mix_index[1][0], -1);
    EXPECT_EQ(c->colours.mix_index[5][5], 70);
    EXPECT_EQ(c->colours.mix_index[2][10], 0);
    EXPECT_EQ(c->colours.mix_index[10][2], 0);
    EXPECT_EQ(c->colours.mix_index[15][1], 51);
    int allowed = 0;
    for (int a = 0; a < 16; ++a) {
        EXPECT_EQ(c->colours.mix_index[a][a], 65 + a);
        for (int b = 0; b < 16; ++b) {
            EXPECT_EQ(c->colours.mix_index[a][b], c->colours.mix_index[b][a]);
            // A negative entry must be skipped before it is used as a subscript of mix_table. For
            // the others, the table entry has to lead back to the same pair, in whichever order it
            // is stored.
            if (c->colours.mix_index[a][b] >= 0) {
                ++allowed;
                const kolvane::ColourMix m = kolvane::mix_table[c->colours.mix_index[a][b]];
                EXPECT_TRUE((m.first == a && m.second == b) || (m.first == b && m.second == a));
            }
        }
    }
    // 80 distinct pairs: 16 on the diagonal, 64 off it in both cells.
    EXPECT_EQ(allowed, 16 + 2 * 64);
}

TEST(Mixes, ColoursInTheDestinationPalette) {
    // The other palette is given as the source here, so a mix table built from the source palette
    // instead of the destination would fail.
    auto p = set_up({"in.bmp", "--src-palette", "deekay"});
    auto d = set_up({"in.bmp", "--dest-palette", "deekay"});
    // Mix 0 is 2/10: pepto (104+154)/2, (55+103)/2, (43+89)/2.
    EXPECT_EQ(std::tie(p->colours.mix_red[0], p->colours.mix_green[0], p->colours.mix_blue[0]), std::make_tuple(129, 79, 66));
    // Mix 9 is 15/3, deekay (186+101)/2 = 143.5 floors to 143, ...
    EXPECT_EQ(std::tie(d->colours.mix_red[9], d->colours.mix_green[9], d->colours.mix_blue[9]), std::make_tuple(143, 195, 177));
    for (int i = 0; i < 81; ++i) {
        EXPECT_EQ((Rgb{p->colours.mix_red[i], p->colours.mix_green[i], p->colours.mix_blue[i]}), mix_colour(kolvane::pepto, i)) << i;
        EXPECT_EQ((Rgb{d->colours.mix_red[i], d->colours.mix_green[i], d->colours.mix_blue[i]}), mix_colour(kolvane::deekay, i)) << i;
    }
}

// Every mix colour of the source palette, one per pixel of line 0 (mixes
// 0..80 at x = 0..80); quantised, it must become the same mix in the
// destination palette: with equal palettes nothing changes (mix 55 lands on
// mix 16, which has its colour), with different ones the picture is
// transcoded mix by mix.
TEST(Quantise, MixColoursMapToTheirMixInTheDestinationPalette) {
    for (auto [src, dest] : {std::pair{"pepto", "pepto"}, std::pair{"deekay", "deekay"}, std::pair{"pepto", "deekay"},
                             std::pair{"deekay", "pepto"}}) {
        auto c = set_up({"in.bmp", "--src-palette", src, "--dest-palette", dest, "--otype", "bmp"});
        // Set after set_up, directly in the settings that quantise_picture receives, so that mixes
        // are candidates whatever the arguments led to.
        c->settings.solid_only = 0;
        // The source colours are computed by mix_colour and not read from the converter's own mix
        // tables, which keeps the expectation independent of them.
        for (int i = 0; i < 81; ++i) set_pixel(c->pictures.working_picture, i, 0, mix_colour(c->settings.source_palette, i));
        // Input and output are the same picture, so the source colours are gone after this call
        // and the checks rely on x alone to know which mix a pixel held. As distances are
        // truncated, an earlier mix less than 1 away would also count as 0 and win; the checks
        // show that this changes no colour.
        kolvane::quantise_picture(c->settings, c->pictures.working_picture, c->pictures.working_picture, kolvane_test::test_workers());
        for (int i = 0; i < 81; ++i)
            EXPECT_EQ(pixel(c->pictures.working_picture, i, 0), mix_colour(c->settings.dest_palette, i))
                << src << " to " << dest << ", mix " << i;
    }
}

TEST(Quantise, SolidColoursTranscodeBetweenPalettes) {
    // Pepto colour 2 (104, 55, 43) becomes deekay colour 2 (133, 31, 2), and
    // so on for all 16, whether or not mixes are allowed.
    for (int solid : {0, 1}) {
        auto c = set_up({"in.bmp", "--dest-palette", "deekay"});
        c->settings.solid_only = solid;
        // With mixes allowed, these colours are still candidates as mixes 65 to 80, at the end of
        // the table. They survive only if no earlier mix with another colour is equally near.
        for (int k = 0; k < 16; ++k) set_pixel(c->pictures.working_picture, k, 5, palette_colour(kolvane::pepto, k));
        kolvane::quantise_picture(c->settings, c->pictures.working_picture, c->pictures.working_picture, kolvane_test::test_workers());
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(pixel(c->pictures.working_picture, k, 5), palette_colour(kolvane::deekay, k)) << k << " solid " << solid;
        // Written out as numbers, so that this check does not depend on the palette table that the
        // loop above compares with.
        EXPECT_EQ(pixel(c->pictures.working_picture, 2, 5), (Rgb{133, 31, 2}));
        // Black pixels elsewhere stay black.
        EXPECT_EQ(pixel(c->pictures.working_picture, 200, 100), (Rgb{0, 0, 0}));
    }
}

// Both ties exist only after truncation. In hundredths, the first pixel is 24 * 59 + 110 * 11 =
// 2626 from black and 53 * 30 + 16 * 59 + 11 * 11 = 2655 from colour 6, both 26. The second is
// 1313 from black and 1307 from mix 53, both 13.
TEST(Quantise, TiesGoToTheEarliestMixInTableOrder) {
    auto c = set_up({"in.bmp"});
    // (0, 24, 110) lies 26 from black (colour 0) and 26 from colour 6
    // (53, 40, 121), nearer than any other solid colour.
    const Rgb solid_tie{0, 24, 110};
    // (0, 12, 55) lies 13 from mix 53 (0/6, colour 26, 20, 60) and 13 from
    // the solid mix 65 (black), nearer than any other mix.
    const Rgb mix_tie{0, 12, 55};
    set_pixel(c->pictures.working_picture, 0, 0, solid_tie);
    set_pixel(c->pictures.working_picture, 1, 0, mix_tie);
    // Reads the working picture as it is at the time of the call, so it has to be used before c is
    // quantised in place.
    auto distance_at = [&](int x, Rgb colour) {
        return kolvane::colour_distance(c->pictures.working_picture, x, 0, colour.r, colour.g, colour.b);
    };
    // These assertions check the premise: if a palette value or a weight changes, the test stops
    // here instead of reporting a wrong tie rule.
    ASSERT_EQ(distance_at(0, palette_colour(kolvane::pepto, 0)), 26);
    ASSERT_EQ(distance_at(0, palette_colour(kolvane::pepto, 6)), 26);
    ASSERT_EQ(distance_at(1, mix_colour(kolvane::pepto, 53)), 13);
    ASSERT_EQ(distance_at(1, mix_colour(kolvane::pepto, 65)), 13);
    // Not less, rather than greater, because the tied candidates are themselves part of both
    // loops.
    for (int k = 0; k < 16; ++k) ASSERT_GE(distance_at(0, palette_colour(kolvane::pepto, k)), 26) << k;
    for (int i = 0; i < 81; ++i) ASSERT_GE(distance_at(1, mix_colour(kolvane::pepto, i)), 13) << i;

    auto solid = set_up({"in.bmp"});
    // The copy must be taken before c is quantised, since that overwrites the two test pixels.
    std::memcpy(solid->pictures.working_picture.bytes, c->pictures.working_picture.bytes, kolvane::picture_bytes);
    solid->settings.solid_only = 1;
    kolvane::quantise_picture(solid->settings, solid->pictures.working_picture, solid->pictures.working_picture, kolvane_test::test_workers());
    EXPECT_EQ(pixel(solid->pictures.working_picture, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(solid->pictures.working_picture, 1, 0), (Rgb{0, 0, 0}));

    c->settings.solid_only = 0;
    kolvane::quantise_picture(c->settings, c->pictures.working_picture, c->pictures.working_picture, kolvane_test::test_workers());
    // Mix 53 comes before the solid mix 65 in the table, so the blend wins over plain black. With
    // solid colours only, the same pixel became black above.
    EXPECT_EQ(pixel(c->pictures.working_picture, 1, 0), mix_colour(kolvane::pepto, 53));
}

TEST(Quantise, BundledPictureEndsInAllowedColoursOnly) {
    std::set<std::tuple<int, int, int>> solid_colours, mix_colours;
    for (int k = 0; k < 16; ++k) solid_colours.insert({kolvane::deekay.colour[k][0], kolvane::deekay.colour[k][1],
                                                       kolvane::deekay.colour[k][2]});
    for (int i = 0; i < 81; ++i) {
        Rgb m = mix_colour(kolvane::deekay, i);
        mix_colours.insert({m.r, m.g, m.b});
    }
    // There are 81 mixes but 80 colours, because the pair 0/11 occurs twice. The count also shows
    // that no two different pairs share a colour in this palette.
    ASSERT_EQ(mix_colours.size(), 80u);
    for (int solid : {0, 1}) {
        // Each pass loads the picture again into a new converter, because quantising replaces the
        // pixels.
        auto c = set_up({kolvane_test::picture_path("cat_320x200.bmp"), "--dest-palette", "deekay"});
        // Keeps whatever read_bmp prints out of the test output; the captured text is dropped.
        testing::internal::CaptureStdout();
        kolvane::read_bmp(*c, c->names.input_name);
        testing::internal::GetCapturedStdout();
        // read_bmp leaves its result in source_picture, while quantising here works on
        // working_picture, which would otherwise still be black.
        std::memcpy(c->pictures.working_picture.bytes, c->pictures.source_picture.bytes, kolvane::picture_bytes);
        c->settings.solid_only = solid;
        kolvane::quantise_picture(c->settings, c->pictures.working_picture, c->pictures.working_picture, kolvane_test::test_workers());
        std::set<std::tuple<int, int, int>> used;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                Rgb p = pixel(c->pictures.working_picture, x, y);
                used.insert({p.r, p.g, p.b});
            }
        const auto& allowed = solid ? solid_colours : mix_colours;
        for (const auto& u : used) EXPECT_TRUE(allowed.count(u)) << std::get<0>(u) << "," << std::get<1>(u) << "," << std::get<2>(u);
        // A photo uses far more than the 16 solid colours once mixes are allowed.
        if (!solid) {
            // The solid colours are also among the mix colours, so the membership check alone
            // would accept a result that never used a blend.
            EXPECT_GT(used.size(), 16u);
        }
    }
}

// Quantising to solid colours first gives every pixel an exact palette colour. The test can then
// count colours by plain comparison and hold its own counts against those of the analysis, which
// has to run on the quantised picture.
TEST(AnalysePixelColours, DistancesAndBlockCountsOfAQuantisedPicture) {
    auto c = set_up({kolvane_test::picture_path("paint_brushes_320x200.bmp")});
    testing::internal::CaptureStdout();
    kolvane::read_bmp(*c, c->names.input_name);
    testing::internal::GetCapturedStdout();
    std::memcpy(c->pictures.working_picture.bytes, c->pictures.source_picture.bytes, kolvane::picture_bytes);
    c->settings.solid_only = 1;
    kolvane::quantise_picture(c->settings, c->pictures.working_picture, c->pictures.working_picture, kolvane_test::test_workers());
    kolvane::analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());

    int blocks_with_several_colours = 0;
    for (int y = 0; y < 200; ++y) {
        int line_total = 0;
        for (int block = 0; block < 40; ++block) {
            // Counted anew for each block of 8 pixels; 40 blocks make up the 320 pixels of a line.
            int own[16] = {};
            for (int x = block * 8; x < block * 8 + 8; ++x) {
                const Rgb p = pixel(c->pictures.working_picture, x, y);
                int colour = -1;
                for (int k = 0; k < 16 && colour < 0; ++k)
                    if (p == palette_colour(kolvane::pepto, k)) colour = k;
                // Must stop the test on a colour outside the palette, as -1 would otherwise be
                // used as a subscript just below.
                ASSERT_GE(colour, 0);
                ++own[colour];
                // The distances are stored line by line, 320 pixels to a line, with 16 values for
                // each pixel.
                const int32_t* d = c->colours.pixel_colour_distance[y * 320 + x];
                EXPECT_EQ(d[colour], 0);
                for (int k = 0; k < 16; ++k)
                    EXPECT_EQ(d[k], kolvane::colour_distance(c->pictures.working_picture, x, y, kolvane::pepto.colour[k][0],
                                                             kolvane::pepto.colour[k][1], kolvane::pepto.colour[k][2]));
            }
            int block_total = 0, colours = 0;
            for (int k = 0; k < 16; ++k) {
                EXPECT_EQ(c->colours.block_colour_count[y][block][k], own[k]) << y << "," << block << "," << k;
                block_total += c->colours.block_colour_count[y][block][k];
                colours += own[k] > 0;
            }
            // Each pixel is counted for exactly one colour, its nearest, so the 16 counts of a
            // block add up to its width.
            EXPECT_EQ(block_total, 8);
            line_total += block_total;
            blocks_with_several_colours += colours > 1;
        }
        EXPECT_EQ(line_total, 320);
    }
    // Makes sure that the picture is varied enough: blocks of a single colour would hardly test
    // how the counts are split.
    EXPECT_GT(blocks_with_several_colours, 100);
}

TEST(AnalysePixelColours, NearestColourTieTakesTheLowerNumber) {
    auto c = set_up({"in.bmp"});
    // Unquantised: (0, 24, 110) is 26 from colour 0 and from colour 6.
    set_pixel(c->pictures.working_picture, 9, 3, {0, 24, 110});
    // Runs without quantising first, so that the pixel keeps its tied colour; quantising would
    // have turned it into an exact palette colour.
    kolvane::analyse_pixel_colours(c->settings, c->pictures.working_picture, c->colours, kolvane_test::test_workers());
    EXPECT_EQ(c->colours.pixel_colour_distance[3 * 320 + 9][0], 26);
    EXPECT_EQ(c->colours.pixel_colour_distance[3 * 320 + 9][6], 26);
    // x = 9 lies in block 1, which covers x = 8 to 15. Its other seven pixels are black, so with
    // the tied one colour 0 reaches 8; had the tie gone to colour 6, the counts would be 7 and 1.
    EXPECT_EQ(c->colours.block_colour_count[3][1][0], 8);
    EXPECT_EQ(c->colours.block_colour_count[3][1][6], 0);
}
