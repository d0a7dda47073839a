// Picture preparation (-p): every pixel is redrawn in a C64-like colour
// gradient picked by its hue and saturation, at a position given by its
// lightness between --min and --max, with an ordered dither between
// neighbouring gradient entries.
#include "colour/prepare.h"

#include <memory>

namespace kolvane {

namespace {

// Working area of the preparation, indexed by y * 320 + x. All three planes
// are filled before the first pixel is rewritten, so nothing feeds back.
// Taken from the heap when the step runs, as only -p needs it.
struct PreparationPlanes {
    double hue_plane[pixel_count];
    double saturation_plane[pixel_count];
    double lightness_plane[pixel_count];
};

// Out-of-range values and NaN (which passes no comparison) are refused.
bool in_range(double v) { return v >= 0.0 && v <= 2.0; }

}  // namespace

void prepare_picture(const Settings& s, RgbPicture& working) {
    const std::unique_ptr<PreparationPlanes> planes(new PreparationPlanes);  // a failure ends in "out of memory"
    auto& hue_plane = planes->hue_plane;
    auto& saturation_plane = planes->saturation_plane;
    auto& lightness_plane = planes->lightness_plane;
    for (int i = 0; i < pixel_count; ++i) hue_plane[i] = saturation_plane[i] = lightness_plane[i] = 0.0;

    for (int i = 0; i < pixel_count; ++i) {
        const uint8_t* p = working.bytes + 3 * i;
        const Hsl hsl = rgb_to_hsl(p[0], p[1], p[2]);
        hue_plane[i] = hsl.hue;
        saturation_plane[i] = hsl.saturation;
        lightness_plane[i] = hsl.lightness;
    }

    if (!in_range(s.max_luminance)) fatal("illegal quantity for --max.\n");
    if (!in_range(s.min_luminance)) fatal("illegal quantity for --min.\n");
    if (!(s.max_luminance > s.min_luminance)) fatal("--max must be greater than --min.\n");
    const double scale = 1.0 / (s.max_luminance - s.min_luminance);
    const Palette& d = s.dest_palette;

    for (int y = 0; y < picture_height; ++y) {
        report(s, "Preparing pic: Pr0ncessing line #%d   \n\x1b[A", y);
        for (int x = 0; x < picture_width; ++x) {
            const int i = y * picture_width + x;
            double v = (lightness_plane[i] - s.min_luminance) * scale;
            if (!(v <= 1.0)) v = 1.0;
            if (!(v >= 0.0)) v = 0.0;

            const Gradient g = gradient_of(gradient_family(hue_plane[i], saturation_plane[i]), s.solid_only != 0);
            const GradientStep step = gradient_lookup(g.pairs, g.length, dither_levels, v);
            const ColourMix m = dither_pattern[step.level][y % 2][x % 8] ? step.b : step.a;

            uint8_t* p = working.bytes + 3 * i;
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = static_cast<uint8_t>((d.colour[m.first][ch] + d.colour[m.second][ch]) / 2);
        }
    }
    report(s, "\n");
}

}  // namespace kolvane
