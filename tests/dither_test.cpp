// --dither: error diffusion instead of nearest-mix quantisation, run end to
// end through the program with BMP output so that the pixels can be checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "colour/perceptual.h"
#include "support/run_tool.h"

namespace {

using kolvane::Lab;
using kolvane_test::picture_path;
using kolvane_test::read_file;
using kolvane_test::run_kolvane;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

using Pixels = std::vector<Rgb>;  // rows from the top

void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A bottom-up 24-bit BMP of w x h pixels.
std::string make_bmp(int w, int h, const std::function<Rgb(int, int)>& pixel) {
    const int row = (w * 3 + 3) & ~3;
    std::string s(54 + row * h, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 2, static_cast<uint32_t>(s.size()));
    put32(s, 10, 54);
    put32(s, 14, 40);
    put32(s, 18, static_cast<uint32_t>(w));
    put32(s, 22, static_cast<uint32_t>(h));
    s[26] = 1;
    s[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb p = pixel(x, y);
            const size_t at = 54 + static_cast<size_t>(h - 1 - y) * row + x * 3;
            s[at] = static_cast<char>(p.b);
            s[at + 1] = static_cast<char>(p.g);
            s[at + 2] = static_cast<char>(p.r);
        }
    return s;
}

// Pixels of a BMP file, as the program reads and writes them.
Pixels bmp_pixels(const std::string& file, int* width = nullptr, int* height = nullptr) {
    auto get32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(file.at(at + i));
        return static_cast<int32_t>(v);
    };
    const int w = get32(18), h = get32(22), row = (w * 3 + 3) & ~3;
    if (width) *width = w;
    if (height) *height = h;
    Pixels p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = 54 + static_cast<size_t>(h - 1 - y) * row + x * 3;
            p[y * w + x] = {static_cast<uint8_t>(file.at(at + 2)), static_cast<uint8_t>(file.at(at + 1)),
                            static_cast<uint8_t>(file.at(at))};
        }
    return p;
}

// Converts `input` to a BMP with the extra options and returns its pixels.
Pixels convert(const std::string& input, std::vector<std::string> options) {
    const std::string out = kolvane_test::make_temp_dir() + "/out.bmp";
    std::vector<std::string> args = {input, "--otype", "bmp", "--shutup", "-o", out};
    args.insert(args.end(), options.begin(), options.end());
    const auto r = run_kolvane(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bytes = read_file(out);
    EXPECT_EQ(bytes.size(), 192054u);
    return bytes.size() == 192054u ? bmp_pixels(bytes) : Pixels(64000);
}

std::string fixture(const std::string& name, int w, int h, const std::function<Rgb(int, int)>& pixel) {
    const std::string path = kolvane_test::make_temp_dir() + "/" + name;
    kolvane_test::write_file(path, make_bmp(w, h, pixel));
    return path;
}

double linear(int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

constexpr Rgb black{0, 0, 0};

TEST(ErrorDiffusion, OptionIsParsedAndReportedAfterPreparingColours) {
    const std::string dir = kolvane_test::make_temp_dir();
    const std::string cat = picture_path("cat_320x200.bmp");
    struct Case {
        std::vector<std::string> options;
        std::string expected;  // the report lines from "preparing colors" on
    } cases[] = {
        {{}, "preparing colors: No\nrender flibug: No\n"},
        {{"--dither"}, "preparing colors: No\nerror diffusion (dither): Yes\nrender flibug: No\n"},
        {{"-p", "--dither"}, "preparing colors: Yes\nerror diffusion (dither): Yes\nrender flibug: No\n"},
        {{"--dither", "--dither"}, "preparing colors: No\nerror diffusion (dither): Yes\nrender flibug: No\n"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {cat, "--otype", "bmp", "-o", dir + "/out.bmp"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        const auto r = run_kolvane(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(k.expected), std::string::npos) << r.out;
    }
    // "--dither" takes no value: the next argument is still read as an option.
    const auto r = run_kolvane({"--dither", cat, "--otype", "bmp", "-o", dir + "/out.bmp", "--shutup"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(ErrorDiffusion, UsageTextHasOneLineForTheOptionAfterSolid) {
    const auto r = run_kolvane({});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("  --solid              only use solid colors, no mixed colors.\n"
                         "  --dither             spread each pixel's colour error to its neighbours (error "
                         "diffusion).\n"
                         "  -p                   prepare pic"),
              std::string::npos)
        << r.out;
}

// A picture that holds only palette colours has no error to spread: every
// pixel keeps its colour, or, with another destination palette, becomes the
// same colour number there, as plain quantisation does.
TEST(ErrorDiffusion, PictureInPaletteColoursIsOnlyTranscoded) {
    for (const char* name : {"c64pepto_dithered_ladybird_320x200.bmp", "c64pepto_boulder_tiles_320x200.bmp"}) {
        const Pixels in = bmp_pixels(read_file(picture_path(name)));
        for (const std::vector<std::string>& mixes : {std::vector<std::string>{}, {"--solid"}}) {
            std::vector<std::string> options = mixes;
            options.push_back("--dither");
            EXPECT_TRUE(convert(picture_path(name), options) == in) << name << " " << mixes.size();

            options.insert(options.end(), {"--dest-palette", "deekay"});
            const Pixels plain = convert(picture_path(name), {"--solid", "--dest-palette", "deekay"});
            EXPECT_TRUE(convert(picture_path(name), options) == plain) << name << " to deekay";
        }
    }
}

// A flat grey between two C64 greys becomes a steady mix of exactly those two
// whose average light is the grey's: matched in the source palette (pepto
// 108 and 149), written in the destination palette.
TEST(ErrorDiffusion, FlatGreyBecomesAStablePatternOfTheTwoNearestGreys) {
    const std::string grey = fixture("grey.bmp", 320, 200, [](int, int) { return Rgb{128, 128, 128}; });
    struct Case {
        const char* palette;
        int dark, light;
    } cases[] = {{"pepto", 108, 149}, {"deekay", 139, 186}};
    const double share_of_light = (linear(128) - linear(108)) / (linear(149) - linear(108));
    for (const Case& k : cases) {
        const Pixels out = convert(grey, {"--solid", "--dither", "--dest-palette", k.palette});
        int light_total = 0;
        for (int y = 0; y < 200; y += 2) {
            int light = 0;
            for (int x = 0; x < 640; ++x) {
                const Rgb p = out[y * 320 + x];
                ASSERT_TRUE(p == (Rgb{k.dark, k.dark, k.dark}) || p == (Rgb{k.light, k.light, k.light}))
                    << k.palette << " at " << x % 320 << "," << y + x / 320 << ": " << p.r << " " << p.g << " "
                    << p.b;
                light += p.r == k.light;
            }
            // Once the error has settled (after the first lines), every pair
            // of lines on its own carries the right share: no bands.
            if (y >= 4) {
                EXPECT_NEAR(light / 640.0, share_of_light, 0.03) << k.palette << " lines " << y << ", " << y + 1;
            }
            light_total += light;
        }
        EXPECT_NEAR(light_total / 64000.0, share_of_light, 0.002) << k.palette;
    }
    // Plain quantisation makes the same grey one flat colour.
    const Pixels plain = convert(grey, {"--solid"});
    for (const Rgb& p : plain) ASSERT_TRUE(p == plain[0]);
}

// What a pixel at one edge of the picture cannot show must not reappear at
// the opposite edge (the next line's other end) or outside a smaller picture.
TEST(ErrorDiffusion, ErrorDoesNotLeakAcrossPictureEdges) {
    const Rgb grey{128, 128, 128};
    struct Case {
        const char* name;
        std::string input;
        int x0, x1, y0, y1;  // a black area that must stay black
    } cases[] = {
        {"grey right column", fixture("right.bmp", 320, 200, [&](int x, int) { return x == 319 ? grey : black; }),
         0, 100, 0, 200},
        {"grey left column", fixture("left.bmp", 320, 200, [&](int x, int) { return x == 0 ? grey : black; }),
         220, 320, 0, 200},
        {"grey top line", fixture("top.bmp", 320, 200, [&](int, int y) { return y == 0 ? grey : black; }),
         0, 320, 20, 200},
        {"small grey picture", fixture("small.bmp", 101, 77, [&](int, int) { return grey; }), 101, 320, 0, 200},
        {"small grey picture, below", fixture("small.bmp", 101, 77, [&](int, int) { return grey; }), 0, 320, 77,
         200},
    };
    for (const Case& k : cases) {
        const Pixels out = convert(k.input, {"--solid", "--dither"});
        int stray = 0;
        for (int y = k.y0; y < k.y1; ++y)
            for (int x = k.x0; x < k.x1; ++x) stray += !(out[y * 320 + x] == black);
        EXPECT_EQ(stray, 0) << k.name;
    }
    // The small picture itself is dithered, up to its right and bottom edge.
    const Pixels small = convert(cases[3].input, {"--solid", "--dither"});
    int light = 0;
    for (int y = 0; y < 77; ++y)
        for (int x = 0; x < 101; ++x) light += small[y * 320 + x].r == 149;
    EXPECT_GT(light, 101 * 77 / 3);
    EXPECT_LT(light, 101 * 77 / 2);
}

// Colours beyond the palette's reach (a pure red, a pure cyan) must not build
// up an error that runs away into streaks of white and black: the carried
// error is bounded, so a flat field stays a steady field of reds or cyans.
TEST(ErrorDiffusion, ErrorOutsideThePaletteCannotRunAway) {
    struct Case {
        Rgb colour;
        std::vector<Rgb> forbidden;
    } cases[] = {
        {{255, 0, 0}, {{0, 0, 0}, {255, 255, 255}}},
        {{0, 255, 255}, {{0, 0, 0}, {255, 255, 255}}},
    };
    for (const Case& k : cases) {
        const std::string in = fixture("flat.bmp", 320, 200, [&](int, int) { return k.colour; });
        for (const std::vector<std::string>& options : {std::vector<std::string>{"--solid", "--dither"}, {"--dither"}}) {
            const Pixels out = convert(in, options);
            int forbidden = 0;
            for (const Rgb& p : out)
                for (const Rgb& f : k.forbidden) forbidden += p == f;
            EXPECT_LT(forbidden, 64000 / 100) << k.colour.r << " " << k.colour.g << " " << k.colour.b;
        }
    }
}

Lab lab_of_mean(const Pixels& pixels) {
    double sum[3] = {0, 0, 0};
    for (const Rgb& p : pixels) {
        sum[0] += linear(p.r);
        sum[1] += linear(p.g);
        sum[2] += linear(p.b);
    }
    return kolvane::linear_to_lab(sum[0] / pixels.size(), sum[1] / pixels.size(), sum[2] / pixels.size());
}

// A flat colour the palette cannot show: the blend that --dither makes of it
// must look nearer to it than the single colour plain quantisation picks, or
// as near when the nearest colour in reach is a palette colour itself.
TEST(ErrorDiffusion, UnreachableColourLooksNearerThanPlainQuantisation) {
    struct Case {
        Rgb colour;
        double gain;  // at least this much nearer, CIE76
    } cases[] = {
        {{255, 140, 0}, 1.0}, {{230, 40, 40}, 1.0}, {{0, 90, 255}, 0.0}, {{40, 220, 40}, 0.0},
    };
    for (const Case& k : cases) {
        const Rgb colour = k.colour;
        const std::string in = fixture("flat.bmp", 320, 200, [&](int, int) { return colour; });
        const Lab want = kolvane::linear_to_lab(linear(colour.r), linear(colour.g), linear(colour.b));
        const double plain = std::sqrt(kolvane::delta_e_squared(want, lab_of_mean(convert(in, {"--solid"}))));
        const double dithered =
            std::sqrt(kolvane::delta_e_squared(want, lab_of_mean(convert(in, {"--solid", "--dither"}))));
        EXPECT_LE(dithered, plain - k.gain + 0.01) << colour.r << " " << colour.g << " " << colour.b;
    }
}

// Outputs are deterministic; pin both quantisers on a photo. The plain one is
// the nearest-mix quantiser, which --dither must leave untouched.
TEST(ErrorDiffusion, PinnedOutputsOfAPhoto) {
    const std::string dir = kolvane_test::make_temp_dir();
    struct Case {
        std::vector<std::string> options;
        const char* fingerprint;
    } cases[] = {
        {{}, "5038fbbbd5dee9d8"},
        {{"--dither"}, "22999f226f4f6aa9"},
        {{"--dither", "--solid"}, "59c770720282e6d9"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {picture_path("cat_320x200.bmp"), "--otype", "bmp", "--shutup", "-o",
                                         dir + "/o.bmp"};
        args.insert(args.end(), k.options.begin(), k.options.end());
        const auto r = run_kolvane(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(kolvane_test::fingerprint(read_file(dir + "/o.bmp")), k.fingerprint) << k.options.size();
    }
}

}  // namespace
