// Picture preparation (-p): HSL conversion, gradient choice and lookup,
// the ordered dither, the redrawn picture and the --min/--max checks.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "colour/prepare.h"
#include "support/run_tool.h"

using namespace kolvane;

namespace {

// The channels are int so that the averages in mix_colour, which are int expressions, can stand in
// braces without a narrowing error.
struct Rgb {
    int r, g, b;
};

// Hands out a fresh converter with mixes allowed and output quiet. All other settings keep what
// create_converter gives them; HalfwayPositionGivesShiftedCheckerboard and
// SolidGradientsGiveOnlyPaletteColours rely on this, since they compare against pepto without
// choosing a palette.
std::unique_ptr<Converter> quiet_converter() {
    std::unique_ptr<Converter> c(create_converter());
    c->settings.quiet = 1;
    c->settings.solid_only = 0;
    return c;
}

// Writes the pixels as one unbroken run of R, G, B bytes, while pixel() steps by
// picture_row_bytes. The two agree only as long as a row has no padding.
void fill(Converter& c, Rgb colour) {
    for (int i = 0; i < pixel_count; ++i) {
        c.pictures.working_picture.bytes[3 * i] = static_cast<uint8_t>(colour.r);
        c.pictures.working_picture.bytes[3 * i + 1] = static_cast<uint8_t>(colour.g);
        c.pictures.working_picture.bytes[3 * i + 2] = static_cast<uint8_t>(colour.b);
    }
}

Rgb pixel(const Converter& c, int x, int y) {
    const uint8_t* p = c.pictures.working_picture.bytes + y * picture_row_bytes + 3 * x;
    return Rgb{p[0], p[1], p[2]};
}

// The halves are averaged in integers, so an odd sum rounds down: 255 and 0 give 127. With first
// equal to second the palette colour comes back unchanged, which is how the tests below express a
// solid entry.
Rgb mix_colour(const Palette& p, int first, int second) {
    return Rgb{(p.colour[first][0] + p.colour[second][0]) / 2, (p.colour[first][1] + p.colour[second][1]) / 2,
               (p.colour[first][2] + p.colour[second][2]) / 2};
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

TEST(Hsl, ConvertsPrimariesGreysAndBothSaturationFormulas) {
    struct Case {
        Rgb in;
        double h, s, l;
    } cases[] = {
        {{0, 0, 0}, 0, 0, 0},
        {{255, 255, 255}, 0, 0, 1},
        {{128, 128, 128}, 0, 0, 128.0 / 255},
        {{255, 0, 0}, 0, 1, 0.5},
        {{0, 255, 0}, 120, 1, 0.5},
        {{0, 0, 255}, 240, 1, 0.5},
        {{255, 255, 0}, 60, 1, 0.5},    // red and green share the maximum
        {{0, 255, 255}, 180, 1, 0.5},   // green and blue
        {{255, 0, 255}, 300, 1, 0.5},   // red and blue
        {{255, 0, 1}, 360 - 60.0 / 255, 1, 0.5},  // wraps below 360
        {{100, 50, 50}, 0, 50.0 / 150, 75.0 / 255},    // L <= 0.5: d / (mx + mn)
        {{200, 100, 100}, 0, 100.0 / 210, 150.0 / 255},  // L > 0.5: d / (2 - (mx + mn))
    };
    // Hue is in degrees, saturation and lightness run from 0 to 1. For {255, 0, 1} the raw hue is
    // 60 * (0 - 1) / 255, about -0.235, and must come back as about 359.765.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.in.r << "," << k.in.g << "," << k.in.b);
        Hsl h = rgb_to_hsl(static_cast<uint8_t>(k.in.r), static_cast<uint8_t>(k.in.g), static_cast<uint8_t>(k.in.b));
        EXPECT_NEAR(h.hue, k.h, 1e-9);
        EXPECT_NEAR(h.saturation, k.s, 1e-12);
        EXPECT_NEAR(h.lightness, k.l, 1e-12);
        // The range is half open: a hue of 360 has to be reported as 0, because the red family
        // lies on both sides of the wrap.
        EXPECT_LT(h.hue, 360.0);
        EXPECT_GE(h.hue, 0.0);
    }
}

// A family includes its lower border: {255, 254, 253} has hue 60 * 1 / 2 = 30 and is already
// orange. The five "just below" fixtures other than H 59.5 would also hit their border in exact
// arithmetic, for example 60 * 4 / 8 = 30 for {255, 251, 247}. They land below it only through
// rounding, so reordering the arithmetic in rgb_to_hsl can move them into the next family.
TEST(Hsl, FamilyBordersAndGreyThreshold) {
    struct Case {
        Rgb in;
        GradientFamily family;
    } cases[] = {
        {{255, 254, 253}, family_orange},  // H exactly 30
        {{255, 251, 247}, family_red},     // H just below 30 in double arithmetic
        {{255, 255, 254}, family_green},   // H exactly 60
        {{255, 254, 134}, family_orange},  // H 59.5
        {{252, 255, 254}, family_cyan},    // H exactly 160
        {{247, 253, 251}, family_green},   // just below 160
        {{225, 250, 255}, family_blue},    // H exactly 190
        {{249, 254, 255}, family_cyan},    // just below 190
        {{254, 253, 255}, family_purple},  // H exactly 270
        {{251, 249, 253}, family_blue},    // just below 270
        {{255, 253, 254}, family_red},     // H exactly 330
        {{255, 251, 253}, family_purple},  // just below 330
        {{21, 19, 19}, family_grey},       // S exactly 0.05
        {{22, 19, 19}, family_red},        // S above 0.05
        {{19, 21, 21}, family_grey},       // S exactly 0.05 with a cyan hue
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.in.r << "," << k.in.g << "," << k.in.b);
        Hsl h = rgb_to_hsl(static_cast<uint8_t>(k.in.r), static_cast<uint8_t>(k.in.g), static_cast<uint8_t>(k.in.b));
        // Saturation decides before hue: {19, 21, 21} has hue 180, yet at S = 2 / 40 = 0.05 it
        // must be grey. {22, 19, 19} has S = 3 / 41, about 0.073, and goes by its hue again.
        EXPECT_EQ(gradient_family(h.hue, h.saturation), k.family) << "H=" << h.hue << " S=" << h.saturation;
    }
    // The grey fixtures must really sit on the threshold.
    EXPECT_EQ(rgb_to_hsl(21, 19, 19).saturation, 0.05);
    // Compared exactly, not with EXPECT_NEAR: a result one rounding step above 0.05 would leave
    // the grey family.
    EXPECT_EQ(rgb_to_hsl(19, 21, 21).saturation, 0.05);
}

// The table is indexed by level, line parity and column modulo 8. A level sets 2 * level of the 8
// columns, so level 3 sets 6, or three quarters, on even and odd lines alike.
TEST(Dither, LevelsCoverQuarterStepsAndShiftOnOddLines) {
    for (int level = 0; level < dither_levels; ++level) {
        for (int parity = 0; parity < 2; ++parity) {
            int set = 0;
            for (int x = 0; x < 8; ++x) set += dither_pattern[level][parity][x];
            EXPECT_EQ(set, 2 * level) << "level " << level << " parity " << parity;
        }
    }
    // Level 2 is a checkerboard; level 1 puts its pixels into other columns
    // on odd lines; level 3 leaves out columns 3 and 7, on odd lines 1 and 5.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(dither_pattern[2][0][x], (x + 1) % 2) << x;
        EXPECT_EQ(dither_pattern[2][1][x], x % 2) << x;
        // The AND is 0 only if no column is set on both parities, so level 1 never stacks its
        // pixels on neighbouring lines.
        EXPECT_EQ(dither_pattern[1][0][x] & dither_pattern[1][1][x], 0) << x;
        EXPECT_EQ(dither_pattern[3][0][x], x % 4 != 3) << x;
        EXPECT_EQ(dither_pattern[3][1][x], x % 4 != 1) << x;
    }
    // The two fixed columns pin the phase. The disjointness check above would still pass if the
    // even and odd rows of level 1 were swapped.
    EXPECT_EQ(dither_pattern[1][0][0], 1);
    EXPECT_EQ(dither_pattern[1][1][2], 1);
}

// Pairs is a flat array with two palette indices per gradient entry, and length counts indices,
// not entries: 15 mixed entries give a length of 30. Each gradient has to start at 0/0 and end at
// 1/1, so that the darkest and lightest positions come out the same in every family.
TEST(Gradients, LengthsAndPairsAreAllowedMixes) {
    std::unique_ptr<Converter> c(create_converter());
    set_up_conversion(*c);  // fills mix_index
    for (int f = 0; f < family_count; ++f) {
        for (bool solid : {false, true}) {
            SCOPED_TRACE(testing::Message() << "family " << f << (solid ? " solid" : " mixed"));
            Gradient g = gradient_of(static_cast<GradientFamily>(f), solid);
            const int entries = f == family_grey ? (solid ? 5 : 9) : (solid ? 7 : 15);
            EXPECT_EQ(g.length, 2 * entries);
            EXPECT_EQ(g.pairs[0], 0);
            EXPECT_EQ(g.pairs[1], 0);
            EXPECT_EQ(g.pairs[g.length - 2], 1);
            EXPECT_EQ(g.pairs[g.length - 1], 1);
            for (int i = 0; i < g.length; i += 2) {
                // A mix_index below 0 would mean that the gradient asks for a pair the converter
                // has no mix for.
                EXPECT_GE(c->colours.mix_index[g.pairs[i]][g.pairs[i + 1]], 0) << g.pairs[i] << "/" << g.pairs[i + 1];
                if (solid) {
                    EXPECT_EQ(g.pairs[i], g.pairs[i + 1]);
                }
            }
        }
    }
}

// Between two neighbouring entries lie 4 dither levels, and the last entry adds one more position,
// hence n = (entries - 1) * 4 + 1. Position i selects entry i / 4 as a and the following entry as
// b, with i % 4 as the level.
TEST(Gradients, LookupEndsAndMiddle) {
    for (int f = 0; f < family_count; ++f) {
        for (bool solid : {false, true}) {
            Gradient g = gradient_of(static_cast<GradientFamily>(f), solid);
            const int entries = g.length / 2;
            const int n = (entries - 1) * 4 + 1;
            SCOPED_TRACE(testing::Message() << "family " << f << " n " << n);
            GradientStep lo = gradient_lookup(g.pairs, g.length, 4, 0.0);
            EXPECT_EQ(lo.level, 0);
            EXPECT_EQ(lo.a.first, 0);
            EXPECT_EQ(lo.a.second, 0);
            EXPECT_EQ(lo.b.first, g.pairs[2]);
            EXPECT_EQ(lo.b.second, g.pairs[3]);
            // i = n: the last entry, and no entry after it.
            for (double v : {1.0, 1.5, (n - 0.5) / n, (n - 1.0) / n}) {
                // From position n - 1 on, a is the last entry, and b has to repeat it instead of
                // reading past the end of pairs.
                GradientStep hi = gradient_lookup(g.pairs, g.length, 4, v);
                EXPECT_EQ(hi.a.first, 1) << v;
                EXPECT_EQ(hi.a.second, 1) << v;
                EXPECT_EQ(hi.b.first, 1) << v;
                EXPECT_EQ(hi.b.second, 1) << v;
            }
            // At v = 1.0 position n itself is reached, for grey 33, so the level is 33 % 4 = 1
            // rather than 0. That does no harm to the picture, because a and b are the same entry
            // there.
            EXPECT_EQ(gradient_lookup(g.pairs, g.length, 4, 1.0).level, n % 4);
            EXPECT_EQ(gradient_lookup(g.pairs, g.length, 4, -0.5).level, 0);
        }
    }
    // Grey with mixes, n = 33: position 18 is level 2 between 12/12 and 12/15.
    Gradient grey = gradient_of(family_grey, false);
    // Aiming at 18.5 puts the value in the middle of position 18, so rounding can't tip it over.
    // 18 / 4 gives entry 4 and 18 % 4 gives level 2.
    GradientStep mid = gradient_lookup(grey.pairs, grey.length, 4, 18.5 / 33);
    EXPECT_EQ(mid.level, 2);
    EXPECT_EQ(mid.a.first, 12);
    EXPECT_EQ(mid.a.second, 12);
    EXPECT_EQ(mid.b.first, 12);
    EXPECT_EQ(mid.b.second, 15);
}

TEST(Prepare, RedrawsWholePicturesInGradientEntries) {
    struct Case {
        const char* what;
        Rgb in;
        double min, max;
        int solid;
        bool deekay_dest;
        int first, second;
    } cases[] = {
        {"black", {0, 0, 0}, 0, 1, 0, false, 0, 0},
        {"white", {255, 255, 255}, 0, 1, 0, false, 1, 1},
        {"grey 128", {128, 128, 128}, 0, 1, 0, false, 12, 12},
        {"green", {0, 255, 0}, 0, 1, 0, false, 12, 5},
        {"yellow", {255, 255, 0}, 0, 1, 0, false, 12, 5},
        {"cyan", {0, 255, 255}, 0, 1, 0, false, 5, 14},
        {"white, --max 2", {255, 255, 255}, 0, 2, 0, false, 12, 12},
        {"L 0.2, --min 0.2", {51, 51, 51}, 0.2, 1, 0, false, 0, 0},
        {"dark red, --min 0.2", {100, 0, 0}, 0.2, 1, 0, false, 0, 0},
        {"green, solid", {0, 255, 0}, 0, 1, 1, false, 5, 5},
        {"grey 128, deekay", {128, 128, 128}, 0, 1, 0, true, 12, 12},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = quiet_converter();
        c->settings.min_luminance = k.min;
        c->settings.max_luminance = k.max;
        c->settings.solid_only = k.solid;
        if (k.deekay_dest) c->settings.dest_palette = deekay;
        fill(*c, k.in);
        prepare_picture(c->settings, c->pictures.working_picture);
        // The expected colour is taken from the palette in the settings, so the deekay case needs
        // no check of its own.
        const Rgb want = mix_colour(c->settings.dest_palette, k.first, k.second);
        // Wrong pixels are counted rather than asserted one by one, so a broken case reports a
        // single number instead of a message per pixel.
        int wrong = 0;
        for (int y = 0; y < picture_height; ++y)
            for (int x = 0; x < picture_width; ++x) wrong += !same(pixel(*c, x, y), want);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Prepare, HalfwayPositionGivesShiftedCheckerboard) {
    auto c = quiet_converter();
    // 140 / 255 * 33 is about 18.1, which gives position 18.
    fill(*c, {140, 140, 140});  // grey, i = 18: level 2 between 12/12 and 12/15
    prepare_picture(c->settings, c->pictures.working_picture);
    // A set bit in the dither pattern selects b, the lighter neighbour 12/15, and a clear bit
    // selects a. Level 2 sets the even columns on even lines and the odd ones on odd lines, so b
    // belongs where x + y is even.
    const Rgb a = mix_colour(pepto, 12, 12), b = mix_colour(pepto, 12, 15);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < picture_width; ++x)
            ASSERT_TRUE(same(pixel(*c, x, y), (x + y) % 2 == 0 ? b : a)) << x << "," << y;
}

TEST(Prepare, SolidGradientsGiveOnlyPaletteColours) {
    auto c = quiet_converter();
    c->settings.solid_only = 1;
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            uint8_t* p = c->pictures.working_picture.bytes + y * picture_row_bytes + 3 * x;
            // Red climbs from 0 to 255 across the width and green down the height, while blue
            // wraps at 256, so neighbouring pixels differ in hue as well as lightness.
            p[0] = static_cast<uint8_t>(x * 255 / 319);
            p[1] = static_cast<uint8_t>(y * 255 / 199);
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) & 255);
        }
    prepare_picture(c->settings, c->pictures.working_picture);
    std::set<int> seen;
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x) {
            Rgb p = pixel(*c, x, y);
            // Stays -1 when the pixel matches none of the 16 palette colours, as a mix of two
            // would.
            int found = -1;
            for (int k = 0; k < 16; ++k)
                if (same(p, mix_colour(pepto, k, k))) found = k;
            ASSERT_GE(found, 0) << x << "," << y;
            seen.insert(found);
        }
    // A solid gradient has at most 7 entries, so a single family could never yield the 9 colours
    // needed here. Without this check a nearly uniform result would pass too.
    EXPECT_GT(seen.size(), 8u);  // the picture really spans several families
}

namespace {

// The message leaves out the "FATAL: kolvane: " prefix but keeps its newline, because stderr is
// compared as a whole.
struct CliCase {
    std::vector<std::string> options;
    const char* message;
};

}  // namespace

// The pairs that break two rules fix the order of the checks. --min -1 with --max 3 must complain
// about --max, so its range comes first; --min 2.5 with --max 1 must complain about the range of
// --min, so the comparison of the two comes last. For nan every ordered comparison is false, so a
// range check has to be written to refuse it and not merely to look for values outside the limits.
TEST(PrepareCli, LuminanceChecksRunInOrderAndWriteNothing) {
    const CliCase cases[] = {
        {{"--min", "1.0", "--max", "1.0"}, "--max must be greater than --min.\n"},
        {{"--min", "0.6", "--max", "0.5"}, "--max must be greater than --min.\n"},
        {{"--max", "2.5"}, "illegal quantity for --max.\n"},
        {{"--max", "-0.1"}, "illegal quantity for --max.\n"},
        {{"--min", "-1", "--max", "3"}, "illegal quantity for --max.\n"},
        {{"--min", "2.5", "--max", "1"}, "illegal quantity for --min.\n"},
        {{"--min", "-0.5"}, "illegal quantity for --min.\n"},
        {{"--max", "nan"}, "illegal quantity for --max.\n"},
        {{"--min", "nan"}, "illegal quantity for --min.\n"},
    };
    for (const CliCase& k : cases) {
        // A new directory per case, so an out.bmp found there can only come from this run.
        std::string dir = kolvane_test::make_temp_dir();
        std::vector<std::string> args = {kolvane_test::picture_path("cat_320x200.bmp"), "-p", "--otype", "bmp",
                                          "-o", dir + "/out.bmp"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        auto r = kolvane_test::run_kolvane(args);
        SCOPED_TRACE(k.message);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("FATAL: kolvane: ") + k.message);
        EXPECT_FALSE(kolvane_test::file_exists(dir + "/out.bmp"));
    }
}

// The value 5 would be refused with -p. Without it the luminance limits have no effect, so the run
// has to succeed and write its picture.
TEST(PrepareCli, BadLuminanceIsIgnoredWithoutPrepare) {
    std::string dir = kolvane_test::make_temp_dir();
    auto r = kolvane_test::run_kolvane({kolvane_test::picture_path("cat_320x200.bmp"), "--otype", "bmp", "--max",
                                        "5", "--shutup", "-o", dir + "/out.bmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(kolvane_test::file_exists(dir + "/out.bmp"));
}

TEST(PrepareCli, ProgressLinesAndReport) {
    std::string dir = kolvane_test::make_temp_dir();
    auto r = kolvane_test::run_kolvane(
        {kolvane_test::picture_path("cat_320x200.bmp"), "-p", "--otype", "bmp", "-o", dir + "/out.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("preparing colors: Yes\n"), std::string::npos);
    // After each line the escape sequence \x1b[A moves the cursor up again, so the next line
    // overwrites it. The trailing spaces belong to the expected text.
    EXPECT_NE(r.out.find("Conversion-progress:\n--------------------\n\n"
                         "Preparing pic: Pr0ncessing line #0   \n\x1b[A"
                         "Preparing pic: Pr0ncessing line #1   \n\x1b[A"),
              std::string::npos);
    // The last line also moves the cursor up, so the newline before "Writing" is what keeps line
    // #199 on the screen.
    EXPECT_NE(r.out.find("Preparing pic: Pr0ncessing line #199   \n\x1b[A\nWriting '"), std::string::npos);
    EXPECT_EQ(r.out.find("line #200"), std::string::npos);

    auto quiet = kolvane_test::run_kolvane({kolvane_test::picture_path("cat_320x200.bmp"), "-p", "--otype", "bmp",
                                            "--shutup", "-o", dir + "/quiet.bmp"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    // Silencing the output must not influence the conversion, so both files have to match byte for
    // byte.
    EXPECT_EQ(kolvane_test::read_file(dir + "/quiet.bmp"), kolvane_test::read_file(dir + "/out.bmp"));
}

// Pins the complete output files for the default settings, for a narrowed range with solid
// gradients and for another target palette. The fingerprint covers every byte read from the file,
// so even an intended change to the picture or the BMP writer needs new values here.
TEST(PrepareCli, PreparedPicturesArePinned) {
    struct Case {
        const char* picture;
        std::vector<std::string> options;
        const char* print;
    } cases[] = {
        {"cat_320x200.bmp", {}, "96323c36b9dec8f2"},
        {"mountain_meadow_320x200.bmp", {"--min", "0.1", "--max", "0.9", "--solid"}, "bb4c73eb0adc58dc"},
        {"coffee_320x200.bmp", {"--dest-palette", "deekay"}, "f9906c76a1537747"},
    };
    for (const Case& k : cases) {
        std::string dir = kolvane_test::make_temp_dir();
        std::vector<std::string> args = {kolvane_test::picture_path(k.picture), "-p", "--otype", "bmp", "--shutup",
                                          "-o", dir + "/out.bmp"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        auto r = kolvane_test::run_kolvane(args);
        // ASSERT leaves the whole test, so after a failed run the remaining pictures aren't tried.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(kolvane_test::fingerprint(kolvane_test::read_file(dir + "/out.bmp")), k.print) << k.picture;
    }
}
