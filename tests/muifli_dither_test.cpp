// MUIFLI with --dither: the pixel codes come from error diffusion through
// the looks each pixel pair can show, refined for the eye. Checked on
// hand-made colour tables (what a block offers, what the pixels aim at)
// and on whole conversions: the file shows the result picture, every pixel
// keeps to the pair rules, and the output is the same for every worker
// count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "colour/perceptual.h"
#include "core/zeroed_memory.h"
#include "muifli/dither_looks.h"
#include "muifli/pair_costs.h"
#include "support/mui_decoder.h"
#include "support/muifli_fixture.h"
#include "support/run_tool.h"
#include "support/converter_fixture.h"
#include "support/thread_runs.h"

using namespace kolvane;

namespace {

// Pixel i aims at a colour in linear light, and the loaded picture shows
// it there.
void set_aim(Converter& c, int i, const double linear[3]) {
    for (int ch = 0; ch < 3; ++ch) {
        c.pictures.dither_aim[i][ch] = linear[ch];
        c.pictures.source_picture.bytes[3 * i + ch] = static_cast<uint8_t>(std::lround(linear_to_srgb(linear[ch])));
    }
}

// The linear light of source palette colour k, or of the average of two.
void palette_linear(const Converter& c, int a, int b, double out[3]) {
    for (int ch = 0; ch < 3; ++ch)
        out[ch] = (srgb_to_linear(c.settings.source_palette.colour[a][ch]) +
                   srgb_to_linear(c.settings.source_palette.colour[b][ch])) / 2.0;
}

// A MUIFLI converter with --dither whose every pixel aims at palette
// colour `aim` (linear light of the source palette) and whose working
// picture shows that colour; no block offers any colour yet, no strip a
// sprite.
std::unique_ptr<Converter> aiming_converter(int aim) {
    auto c = kolvane_test::make_muifli_converter();
    c->settings.dither = 1;
    c->pictures.input_width = 320;
    c->pictures.input_height = 200;
    double linear[3];
    palette_linear(*c, aim, aim, linear);
    for (int i = 0; i < 64000; ++i) {
        set_aim(*c, i, linear);
        kolvane_test::paint_mix(*c, i % 320, i / 320, aim, aim);
    }
    for (int f = 0; f < 2; ++f)
        for (int32_t& s : c->muifli.frame_buffers[f].frame_sprite_colour) s = -1;
    return c;
}

// Block (p, column) offers ink and paper, the same in both frames.
void offer(Converter& c, int p, int column, int ink, int paper) {
    for (int f = 0; f < 2; ++f) {
        c.muifli.frame_buffers[f].frame_ink[p * 40 + column] = ink;
        c.muifli.frame_buffers[f].frame_paper[p * 40 + column] = paper;
        c.muifli.frame_buffers[f].frame_screen[p * 40 + column] = static_cast<uint8_t>(ink * 16 + paper);
    }
}

void render_dithered(Converter& c) {
    WorkerPool& workers = kolvane_test::test_workers();
    build_pair_costs(c, workers);
    diffuse_pixel_codes(c, workers);
    render_frames(c, workers);
}

// The mean of the result picture over x0 <= x < x1, all lines, in CIELAB.
Lab mean_result(const Converter& c, int x0, int x1) {
    double sum[3] = {0.0, 0.0, 0.0};
    for (int y = 0; y < 200; ++y)
        for (int x = x0; x < x1; ++x)
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += srgb_to_linear(c.pictures.result_picture.bytes[y * picture_row_bytes + x * 3 + ch]);
    const double n = 200.0 * (x1 - x0);
    return linear_to_lab(sum[0] / n, sum[1] / n, sum[2] / n);
}

Lab palette_lab(const Converter& c, int k) {
    const int32_t* rgb = c.settings.source_palette.colour[k];
    return linear_to_lab(srgb_to_linear(rgb[0]), srgb_to_linear(rgb[1]), srgb_to_linear(rgb[2]));
}

// Every pixel aims at grey 12. The blocks form a checkerboard: the dark
// ones can show dark grey 11 only, the others grey 12, light grey 15 and
// their mix. The dark blocks fall short of the aim and only the blocks
// beside, above and below them can make up for it: the error must be
// carried across the block edges. So the picture keeps nearly the grey of
// 12 on the whole and in every column of two blocks; picking each pixel's
// nearest look instead leaves the light blocks at plain 12 and the picture
// too dark by about 7 in CIELAB.
TEST(MuifliDither, ErrorCarriesOnIntoBlocksThatOfferOtherColours) {
    auto c = aiming_converter(12);
    for (int p = 0; p < 100; ++p)
        for (int column = 3; column < 40; ++column) {
            if ((column + p) % 2 == 1) offer(*c, p, column, 11, 11);
            else offer(*c, p, column, 15, 12);
        }
    render_dithered(*c);
    const Lab aim = palette_lab(*c, 12);
    EXPECT_LT(std::sqrt(delta_e_squared(mean_result(*c, 24, 312), aim)), 2.5);
    for (int x = 24; x < 312; x += 16)
        EXPECT_LT(std::sqrt(delta_e_squared(mean_result(*c, x, x + 16), aim)), 2.5) << "blocks from x " << x;
    // The dark blocks show only what they can.
    for (int y = 0; y < 200; ++y)
        for (int x = 24; x < 320; x += 8) {
            if ((x / 8 + y / 2) % 2 == 0) continue;
            EXPECT_EQ(c->pictures.result_picture.bytes[y * picture_row_bytes + x * 3], 68) << x << ", " << y;
        }
}

// What a pixel pair may show: its two pixels' colours in both frames must
// be allowed mixes (one colour with --solid), and one sprite bit covers both
// pixels. Blocks offer ink 15 and paper 6 in both frames under a sprite of
// colour 14; the pixels aim at light blue 14 mixed with light grey 15 (an
// allowed mix) and with blue 6 (a forbidden one, which must be dithered
// from the solid colours).
TEST(MuifliDither, PairsKeepToThePairRules) {
    for (bool solid : {false, true}) {
        auto c = aiming_converter(14);
        c->settings.solid_only = solid;
        for (int i = 0; i < 64000; ++i) {
            double linear[3];
            palette_linear(*c, i % 7 < 3 ? 15 : 6, 14, linear);
            set_aim(*c, i, linear);
        }
        for (int p = 0; p < 100; ++p)
            for (int column = 3; column < 40; ++column) offer(*c, p, column, 15, 6);
        for (int f = 0; f < 2; ++f)
            for (int r = 0; r <= 100; ++r)
                for (int s = 0; s < 6; ++s) {
                    c->muifli.frame_buffers[f].frame_sprite_colour[r * 6 + s] = 14;
                    c->muifli.frame_buffers[f].frame_sprite_record[r * 6 + s] = 14;
                }
        render_dithered(*c);
        int mixed = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 24; x < 320; x += 2) {
                const int index = y * 320 + x;
                const CodePair codes{c->muifli.dither_code[index], c->muifli.dither_code[index + 1]};
                for (int f = 0; f < 2; ++f) {
                    // Paper beside the sprite would show the sprite.
                    const int r0 = code_role(codes.first, f), r1 = code_role(codes.second, f);
                    EXPECT_FALSE((r0 == paper_role && r1 == sprite_role) || (r0 == sprite_role && r1 == paper_role))
                        << x << ", " << y;
                }
                const CodeColours set = block_line_colours(*c, y, x / 8);
                const int32_t codes_of[2] = {codes.first, codes.second};
                for (int i = 0; i < 2; ++i) {
                    const int32_t a = code_colour(codes_of[i], 0, set), b = code_colour(codes_of[i], 1, set);
                    if (solid) EXPECT_EQ(a, b) << x + i << ", " << y;
                    else EXPECT_NE(c->colours.mix_index[a][b], -1) << x + i << ", " << y;
                    mixed += a != b;
                }
            }
        // The mixes were there to take.
        if (!solid) {
            EXPECT_GT(mixed, 10000);
        }
    }
}

// With -d the deflicker rules turn the stored codes before they are packed;
// the diffusion judged them as turned. The look of every pair's stored codes
// (as the deflicker rules turn them) is what the result picture shows.
TEST(MuifliDither, DeflickeredCodesShowWhatTheDiffusionChose) {
    auto c = aiming_converter(12);
    c->settings.deflicker = 1;
    for (int i = 0; i < 64000; ++i) {
        const int x = i % 320, y = i / 320;
        const int k = (x / 37 + y / 23) % 3 == 0 ? 15 : (x / 37 + y / 23) % 3 == 1 ? 11 : 5;
        double linear[3];
        palette_linear(*c, k, k, linear);
        set_aim(*c, i, linear);
    }
    for (int p = 0; p < 100; ++p)
        for (int column = 3; column < 40; ++column) offer(*c, p, column, column % 3 == 0 ? 15 : 5, 11);
    for (int f = 0; f < 2; ++f)
        for (int r = 0; r <= 100; ++r)
            for (int s = 0; s < 6; ++s) {
                c->muifli.frame_buffers[f].frame_sprite_colour[r * 6 + s] = f == 0 ? 12 : 15;
                c->muifli.frame_buffers[f].frame_sprite_record[r * 6 + s] = static_cast<uint8_t>(f == 0 ? 12 : 15);
            }
    render_dithered(*c);
    const Palette& palette = c->settings.dest_palette;
    int mismatches = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 24; x < 312; x += 2) {
            const int index = y * 320 + x;
            const ShownMixes look = shown_mixes(*c, x, y, {c->muifli.dither_code[index], c->muifli.dither_code[index + 1]});
            for (int i = 0; i < 2; ++i) {
                const int a = look.mix[i] >> 4, b = look.mix[i] & 15;
                const uint8_t* rgb = c->pictures.result_picture.bytes + y * picture_row_bytes + (x + i) * 3;
                for (int ch = 0; ch < 3; ++ch)
                    if (rgb[ch] != (palette.colour[a][ch] + palette.colour[b][ch]) / 2) ++mismatches;
            }
        }
    EXPECT_EQ(mismatches, 0);
}

// The looks worked out once for block lines of the same colours (and with
// -d the same place and line parity) are those of every pair.
TEST(MuifliDither, EveryPairHasTheLooksOfItsOwnColoursAndPlace) {
    for (int deflicker = 0; deflicker < 2; ++deflicker) {
        auto c = aiming_converter(12);
        c->settings.deflicker = deflicker;
        // Colours that repeat over the picture in patterns of different
        // lengths, so that many block lines share their colours and many
        // do not; frames that differ now and then.
        for (int p = 0; p < 100; ++p)
            for (int column = 3; column < 40; ++column)
                for (int f = 0; f < 2; ++f) {
                    const int block = p * 40 + column;
                    const int ink = (column / 4 + p / 7 + (f == 1 && p % 5 == 0 ? 3 : 0)) % 16;
                    const int paper = (column / 3 + p / 11 + 6) % 17 - 1;
                    c->muifli.frame_buffers[f].frame_ink[block] = ink;
                    c->muifli.frame_buffers[f].frame_paper[block] = paper;
                }
        for (int f = 0; f < 2; ++f)
            for (int r = 0; r <= 100; ++r)
                for (int s = 0; s < 6; ++s) c->muifli.frame_buffers[f].frame_sprite_colour[r * 6 + s] = (r / 9 + s + f) % 17 - 1;
        ZeroedTables<MuifliDitherTables> tables;
        set_up_looks(*c, *tables, kolvane_test::test_workers());
        int differences = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; x += 2) {
                PairLooks own;
                pair_looks(*c, x, y, own);
                const PairLooks& shared = looks_at(*tables, x, y);
                bool same = own.count == shared.count && own.mix_count[0] == shared.mix_count[0] &&
                            own.mix_count[1] == shared.mix_count[1];
                for (int i = 0; same && i < 2; ++i)
                    for (int k = 0; k < own.mix_count[i]; ++k) same = same && own.mix[i][k] == shared.mix[i][k];
                for (int n = 0; same && n < own.count; ++n) {
                    const Look &a = own.look[n], &b = shared.look[n];
                    same = a.mix[0] == b.mix[0] && a.mix[1] == b.mix[1] && a.pair == b.pair && a.slots == b.slots;
                }
                if (!same) ++differences;
            }
        EXPECT_EQ(differences, 0) << (deflicker ? "-d" : "without -d");
    }
}

// Whole conversions of photos with --dither: the .mui decoded as the C64
// shows it gives the result picture and the flicker map, every pixel right
// of the FLI bug shows an allowed mix (one colour with --solid), and the
// output is the same for 1, 2 and 15 workers.
struct DitherPhotoCase {
    const char* picture;
    std::vector<std::string> options;
};

void PrintTo(const DitherPhotoCase& pc, std::ostream* os) {
    *os << pc.picture;
    for (const std::string& o : pc.options) *os << " " << o;
}

class SlowMuifliDitherPhoto : public ::testing::TestWithParam<DitherPhotoCase> {};

TEST_P(SlowMuifliDitherPhoto, FileShowsTheResultPictureWithAllowedMixesForEveryWorkerCount) {
    const DitherPhotoCase& pc = GetParam();
    std::vector<std::string> options{"--otype", "muifli", "--dither"};
    options.insert(options.end(), pc.options.begin(), pc.options.end());
    const bool solid = std::find(options.begin(), options.end(), "--solid") != options.end();
    const std::string input = kolvane_test::picture_path(pc.picture);
    const kolvane_test::ConversionOutputs one = kolvane_test::convert_with_threads(input, options, "1");
    ASSERT_EQ(one.nuf.size(), 44034u);
    ASSERT_EQ(one.result.size(), 192054u);

    const kolvane_test::MuiDecoded decoded = kolvane_test::decode_mui(one.nuf);
    EXPECT_EQ(decoded.problem, "");
    EXPECT_EQ(kolvane_test::mui_average_pixels(decoded, pepto), one.result.substr(54));
    EXPECT_EQ(kolvane_test::mui_flicker_pixels(decoded, pepto), one.flickermap.substr(54));
    auto c = kolvane_test::make_muifli_converter();
    int forbidden = 0;
    for (int i = 0; i < 64000; ++i) {
        if (i % 320 < 24) continue;
        const int a = decoded.colour[0][i], b = decoded.colour[1][i];
        if (solid ? a != b : c->colours.mix_index[a][b] == -1) ++forbidden;
    }
    EXPECT_EQ(forbidden, 0);

    for (const char* threads : {"2", "15"}) {
        const kolvane_test::ConversionOutputs many = kolvane_test::convert_with_threads(input, options, threads);
        EXPECT_EQ(many.nuf, one.nuf) << threads << " threads";
        EXPECT_EQ(many.result, one.result) << threads << " threads";
        EXPECT_EQ(many.flickermap, one.flickermap) << threads << " threads";
        EXPECT_EQ(many.out, one.out) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(RealPhotos, SlowMuifliDitherPhoto,
                         ::testing::Values(DitherPhotoCase{"cat_320x200.bmp", {}},
                                           DitherPhotoCase{"mountain_meadow_320x200.bmp", {"-d"}},
                                           DitherPhotoCase{"astronaut_320x200.bmp", {"--2ink", "--2paper", "--2sprite"}},
                                           DitherPhotoCase{"paint_brushes_320x200.bmp", {"--solid", "-d"}},
                                           DitherPhotoCase{"fig_bowl_160x100.bmp", {"--anything-goes"}}));

}  // namespace
