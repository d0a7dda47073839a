// NUFLI with --dither: the final pixels come from error diffusion through
// the colours each pixel can show, refined for the eye. The rendering is
// checked on hand-made colour tables (what a cell offers, what the pixels
// aim at) and on whole conversions (the file shows the result picture, the
// same output for every worker count).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "colour/perceptual.h"
#include "support/nuf_decoder.h"
#include "support/nufli_fixture.h"
#include "support/run_tool.h"
#include "support/thread_runs.h"

using namespace kolvane;

namespace {

// A converter whose every pixel aims at the linear-light colour that
// aim(x, y) gives, with no colour offered anywhere yet. The photo is the
// aimed picture itself (every aim within the palette's reach).
template <class Aim>
std::unique_ptr<Converter> aiming_converter(Aim aim) {
    auto c = kolvane_test::make_nufli_converter();
    c->settings.dither = 1;
    c->pictures.input_width = 320;
    c->pictures.input_height = 200;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            double v[3];
            aim(x, y, v);
            for (int ch = 0; ch < 3; ++ch) {
                c->pictures.dither_aim[y * 320 + x][ch] = v[ch];
                c->pictures.source_picture.bytes[(y * 320 + x) * 3 + ch] =
                    static_cast<uint8_t>(std::lround(linear_to_srgb(v[ch])));
            }
        }
    return c;
}

void offer(Converter& c, int y, int column, int ink_value, int paper_value) {
    ink_colour(c)[y * 40 + column] = ink_value;
    paper_colour(c)[y * 40 + column] = paper_value;
}

int shown_colour(Converter& c, int x, int y) {
    const uint8_t* p = c.pictures.result_picture.bytes + y * picture_row_bytes + x * 3;
    for (int k = 0; k < 16; ++k) {
        const int32_t* rgb = c.settings.dest_palette.colour[k];
        if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) return k;
    }
    return -1;
}

// The mean colour, in CIELAB, of the pixels x0 <= x < x1 of a picture given
// as palette indices.
Lab mean_colour(const std::vector<int>& colours, int x0, int x1) {
    double sum[3] = {0.0, 0.0, 0.0};
    for (int y = 0; y < 200; ++y)
        for (int x = x0; x < x1; ++x)
            for (int ch = 0; ch < 3; ++ch) sum[ch] += srgb_to_linear(pepto.colour[colours[y * 320 + x]][ch]);
    const double n = 200.0 * (x1 - x0);
    return linear_to_lab(sum[0] / n, sum[1] / n, sum[2] / n);
}

// A flat brownish grey: the free dither of the quantiser mixes four or
// five colours, more than any cell offers, and each cell's search keeps
// those most of its own pixels have. What a cell cannot show must be
// carried into its neighbours: across the picture, and in every column of
// cells (also at the strip edges x = 24 + 48s), the result keeps the free
// dither's mean colour. Picking each pixel's nearest offered colour loses
// it: the mean drifts by more than 1 and single columns by up to 1.7.
TEST(DitherRendering, ErrorCarriesOnIntoCellsThatOfferOtherColours) {
    const std::string dir = kolvane_test::make_temp_dir();
    const std::string flat = dir + "/flat.bmp";
    std::string bmp(54 + 960 * 200, '\0');
    const unsigned char header[54] = {'B', 'M', 0x36, 0xEE, 0x02, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                      0x40, 0x01, 0, 0, 200, 0, 0, 0, 1, 0, 24, 0};
    for (int i = 0; i < 54; ++i) bmp[i] = static_cast<char>(header[i]);
    for (size_t i = 54; i < bmp.size(); i += 3) {
        bmp[i] = static_cast<char>(90);
        bmp[i + 1] = static_cast<char>(100);
        bmp[i + 2] = static_cast<char>(128);
    }
    kolvane_test::write_file(flat, bmp);

    const kolvane_test::ToolRun quantise =
        kolvane_test::run_kolvane({flat, "--otype", "bmp", "--dither", "--solid", "-o", dir + "/free.bmp", "--shutup"});
    ASSERT_EQ(quantise.status, 0) << quantise.err;
    const std::vector<int> free = kolvane_test::bmp_colour_indices(kolvane_test::read_file(dir + "/free.bmp"), pepto);
    for (const bool flibug : {false, true}) {
        std::vector<std::string> args = {flat, "-o", dir + "/pic.nuf", "--dither", "--shutup"};
        if (flibug) args.push_back("--flibug");
        const kolvane_test::ToolRun run = kolvane_test::run_kolvane(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<int> shown =
            kolvane_test::bmp_colour_indices(kolvane_test::read_file(dir + "/pic_result.bmp"), pepto);
        const int x0 = flibug ? 0 : 24;
        // Column 39 offers only ink and paper, and the error it cannot use
        // at the picture's right edge has nowhere to go.
        const Lab want = mean_colour(free, x0, 312);
        EXPECT_LT(std::sqrt(delta_e_squared(mean_colour(shown, x0, 312), want)), 0.7) << flibug;
        for (int column = x0 / 8; column < 39; ++column)
            EXPECT_LT(std::sqrt(delta_e_squared(mean_colour(shown, column * 8, column * 8 + 8), want)), 1.0)
                << "column " << column << (flibug ? " with --flibug" : "");
    }
}

// A pixel pair whose left pixel wants the paper colour and whose right
// pixel wants the sprite colour cannot have both: the stretched sprite's
// one bit covers the pair, so its colour shows on both pixels unless a set
// bitmap bit (ink) hides one. The diffusion must keep to the patterns the
// hardware can show, and the packed bits must show what the result picture
// shows.
TEST(DitherRendering, SpriteBitIsSharedByThePixelPair) {
    const int black = 0, red = 2, white = 1;
    auto c = aiming_converter([&](int x, int, double v[3]) {
        const int k = x % 2 == 0 ? black : red;
        for (int ch = 0; ch < 3; ++ch) v[ch] = srgb_to_linear(pepto.colour[k][ch]);
    });
    for (int y = 0; y < 200; ++y) {
        for (int column = 3; column < 40; ++column) offer(*c, y, column, white, black);
        for (int s = 0; s < 6; ++s) sprite_colour(*c)[y * 6 + s] = red;
    }
    render_nufli_dithered(*c, kolvane_test::test_workers());

    int sprite_pairs = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 24; x < 312; x += 2) {
            const int32_t left = c->nufli.pixel_source[y * 320 + x], right = c->nufli.pixel_source[y * 320 + x + 1];
            ASSERT_FALSE((left == paper && right == main_sprite) || (left == main_sprite && right == paper))
                << x << "," << y;
            sprite_pairs += left == main_sprite || right == main_sprite;
            // The sprite byte holds the pair's bit; the bitmap byte the
            // set bits; together they show what the result picture shows.
            const int sprite_bit = (sprite_bytes(*c)[y * 18 + (x - 24) / 16] >> (7 - (x - 24) % 16 / 2)) & 1;
            EXPECT_EQ(sprite_bit, left == main_sprite || right == main_sprite);
            for (int i = 0; i < 2; ++i) {
                const int px = x + i;
                const int bit = (nufli_bitmap(*c)[(y / 8) * 320 + (px / 8) * 8 + y % 8] >> (7 - px % 8)) & 1;
                const int cell = y * 40 + px / 8;
                const int hardware = bit ? ink_colour(*c)[cell] : sprite_bit ? red : paper_colour(*c)[cell];
                EXPECT_EQ(shown_colour(*c, px, y), hardware) << px << "," << y;
            }
        }
    // Red is wanted on half the pixels: the sprite does show.
    EXPECT_GT(sprite_pairs, 200 * 144 / 4);
}

// The searches choose ink and paper for the quantiser's dither; the
// refinement may choose others where the pixels need them. Cells that offer
// only white and black, with no sprite, under a flat light blue: a grey
// made of the two is all the diffusion can draw, but the cells take light
// blue (ink or paper, both lines of the pair), the pixels show it, and the
// bitmap and screen colours show what the result picture shows.
TEST(DitherRendering, CellsTakeTheColoursTheirPixelsNeed) {
    const int white = 1, black = 0, light_blue = 14;
    auto c = aiming_converter([&](int, int, double v[3]) {
        for (int ch = 0; ch < 3; ++ch) v[ch] = srgb_to_linear(pepto.colour[light_blue][ch]);
    });
    for (int y = 0; y < 200; ++y)
        for (int column = 3; column < 40; ++column) offer(*c, y, column, white, black);
    render_nufli_dithered(*c, kolvane_test::test_workers());

    int blue_pixels = 0, blue_cells = 0;
    for (int y = 0; y < 200; ++y)
        for (int column = 3; column < 40; ++column) {
            const int cell = y * 40 + column;
            EXPECT_EQ(ink_colour(*c)[cell], ink_colour(*c)[(y ^ 1) * 40 + column]) << column << "," << y;
            EXPECT_EQ(paper_colour(*c)[cell], paper_colour(*c)[(y ^ 1) * 40 + column]) << column << "," << y;
            blue_cells += ink_colour(*c)[cell] == light_blue || paper_colour(*c)[cell] == light_blue;
            for (int px = column * 8; px < column * 8 + 8; ++px) {
                const int bit = (nufli_bitmap(*c)[(y / 8) * 320 + (px / 8) * 8 + y % 8] >> (7 - px % 8)) & 1;
                EXPECT_EQ(shown_colour(*c, px, y), bit ? ink_colour(*c)[cell] : paper_colour(*c)[cell]) << px << "," << y;
                blue_pixels += shown_colour(*c, px, y) == light_blue;
            }
        }
    EXPECT_EQ(blue_cells, 200 * 37);
    EXPECT_GT(blue_pixels, 200 * 296 * 95 / 100);
}

// With --flibug the leftmost 24 pixels show the four bug registers as
// well: on the lines where the FLI bug turns set bits light grey and
// offers no paper, a colour that no cell has comes from the registers,
// sprite 7's double-wide pixels shared by a pair like the main sprites'.
TEST(DitherRendering, FliBugAreaDithersThroughTheBugRegisters) {
    const int green = 5, light_green = 13, blue = 6, white = 1;
    const double aim_linear[3] = {(srgb_to_linear(pepto.colour[green][0]) + srgb_to_linear(pepto.colour[light_green][0])) / 2,
                                  (srgb_to_linear(pepto.colour[green][1]) + srgb_to_linear(pepto.colour[light_green][1])) / 2,
                                  (srgb_to_linear(pepto.colour[green][2]) + srgb_to_linear(pepto.colour[light_green][2])) / 2};
    for (const bool flibug : {true, false}) {
        auto c = aiming_converter([&](int, int, double v[3]) {
            for (int ch = 0; ch < 3; ++ch) v[ch] = aim_linear[ch];
        });
        c->settings.render_flibug = flibug ? 1 : 0;
        for (int y = 0; y < 200; ++y) {
            for (int column = flibug ? 0 : 3; column < 40; ++column) {
                if (column < 3 && y % 8 >= 2)
                    offer(*c, y, column, 15, -1);
                else
                    offer(*c, y, column, column < 3 ? white : light_green, column < 3 ? blue : green);
            }
            if (flibug) {
                bug_register_colour(*c)[0][y] = 0;            // sprite 0
                bug_register_colour(*c)[1][y] = green;        // multicolour 01
                bug_register_colour(*c)[2][y] = light_green;  // multicolour 11
                bug_register_colour(*c)[3][y] = -1;           // sprite 7's own colour, unused
            }
        }
        render_nufli_dithered(*c, kolvane_test::test_workers());

        int greens = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 24; x += 2) {
                const int32_t left = c->nufli.pixel_source[y * 320 + x], right = c->nufli.pixel_source[y * 320 + x + 1];
                if (!flibug) {
                    EXPECT_EQ(left, no_source);
                    EXPECT_EQ(shown_colour(*c, x, y), 0);
                    continue;
                }
                if (y % 8 >= 2) {
                    EXPECT_TRUE(left != paper && right != paper) << x << "," << y;
                }
                // Sprite 7's pixel is one bit pair for both pixels: two
                // different multicolour sources never share a pair, nor
                // does one stand beside paper.
                const bool multi_left = left >= bug_multi_01, multi_right = right >= bug_multi_01;
                if (multi_left && multi_right) {
                    EXPECT_EQ(left, right) << x << "," << y;
                }
                if (multi_left) {
                    EXPECT_NE(right, paper) << x << "," << y;
                }
                if (multi_right) {
                    EXPECT_NE(left, paper) << x << "," << y;
                }
                for (int i = 0; i < 2; ++i) {
                    const int k = shown_colour(*c, x + i, y);
                    greens += k == green || k == light_green;
                }
            }
        // The two greens make up the aimed colour everywhere, also where
        // only the registers offer them.
        if (flibug) {
            EXPECT_GT(greens, 24 * 200 * 95 / 100);
        }
    }
}

struct Outputs {
    std::string nuf, result;
};

Outputs convert_photo(const std::string& dir, const std::string& picture, const std::vector<std::string>& options) {
    kolvane_test::write_file(dir + "/pic.bmp", kolvane_test::read_file(kolvane_test::picture_path(picture)));
    std::vector<std::string> args = {"pic.bmp", "--shutup"};
    args.insert(args.end(), options.begin(), options.end());
    const kolvane_test::ToolRun run = kolvane_test::run_kolvane(args, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return {kolvane_test::read_file(dir + "/pic         .nuf"), kolvane_test::read_file(dir + "/pic_result.bmp")};
}

struct PhotoCase {
    const char* picture;
    bool flibug;
    const char* nuf;     // fingerprints of the .nuf without the displayer
    const char* result;  // and of the result BMP
};

class DitherPhoto : public ::testing::TestWithParam<PhotoCase> {};

// The file shows exactly the result picture (over all 320 columns with
// --flibug), and the output is the same for every number of workers.
TEST_P(DitherPhoto, FileShowsTheResultPictureForEveryWorkerCount) {
    const PhotoCase& pc = GetParam();
    std::vector<std::string> options = {"--dither"};
    if (pc.flibug) options.push_back("--flibug");
    const Outputs out = convert_photo(kolvane_test::make_temp_dir(), pc.picture, options);
    ASSERT_EQ(out.nuf.size(), 23042u);
    ASSERT_EQ(out.result.size(), 192054u);

    const kolvane_test::NufDecoded decoded = kolvane_test::decode_nuf(out.nuf);
    EXPECT_EQ(decoded.problem, "");
    const std::vector<int> shown = kolvane_test::bmp_colour_indices(out.result, pepto);
    int mismatches = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = pc.flibug ? 0 : 24; x < 320; ++x) {
            const size_t i = static_cast<size_t>(y * 320 + x);
            if (decoded.colour[i] != shown[i] && ++mismatches <= 10)
                ADD_FAILURE() << "x " << x << " y " << y << ": file shows " << decoded.colour[i] << ", result picture "
                              << shown[i];
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(kolvane_test::fingerprint(kolvane_test::nuf_without_displayer(out.nuf)), pc.nuf);
    EXPECT_EQ(kolvane_test::fingerprint(out.result), pc.result);

    const kolvane_test::ConversionOutputs one =
        kolvane_test::convert_with_threads(kolvane_test::picture_path(pc.picture), options, "1");
    for (const char* threads : {"2", "5", "16"}) {
        const kolvane_test::ConversionOutputs many =
            kolvane_test::convert_with_threads(kolvane_test::picture_path(pc.picture), options, threads);
        EXPECT_TRUE(many.nuf == one.nuf) << threads << " threads";
        EXPECT_TRUE(many.result == one.result) << threads << " threads";
        EXPECT_TRUE(many.errormap == one.errormap) << threads << " threads";
        EXPECT_EQ(many.out, one.out) << threads << " threads";
    }
    EXPECT_TRUE(one.result == out.result);
}

INSTANTIATE_TEST_SUITE_P(RealPhotos, DitherPhoto,
                         ::testing::Values(PhotoCase{"cat_320x200.bmp", false, "53c9f4dce21d8c81", "2e0280867ec1ff10"},
                                           PhotoCase{"mountain_meadow_320x200.bmp", true, "c0043691b314635c", "9cc609c5a967ec30"},
                                           PhotoCase{"fig_bowl_160x100.bmp", true, "3729da34dabe0f9b", "dca2dd9c13221ccb"}),
                         [](const ::testing::TestParamInfo<PhotoCase>& info) {
                             std::string name = info.param.picture;
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name + (info.param.flibug ? "_flibug" : "");
                         });

}  // namespace
