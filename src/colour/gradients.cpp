// Hand-made gradients of C64 colours and colour mixes, darkest first, one
// per hue family and one for grey, each with mixes and solid only. Every
// mixed pair is one of the allowed colour mixes.
#include "colour/prepare.h"

namespace kolvane {

namespace {

const uint8_t red_mixed[] = {0, 0, 0, 9, 9, 9, 9, 2, 2, 2, 2, 8, 8, 8, 8, 10,
                             10, 10, 10, 15, 15, 15, 15, 7, 7, 7, 7, 1, 1, 1};
const uint8_t orange_mixed[] = {0, 0, 0, 9, 9, 9, 9, 11, 11, 11, 11, 8, 8, 8, 8, 10,
                                10, 10, 10, 15, 15, 15, 15, 7, 7, 7, 7, 1, 1, 1};
const uint8_t green_mixed[] = {0, 0, 0, 9, 9, 9, 9, 11, 11, 11, 11, 12, 12, 12, 12, 5,
                               5, 5, 5, 15, 15, 15, 15, 13, 13, 13, 13, 1, 1, 1};
const uint8_t cyan_mixed[] = {0, 0, 0, 6, 6, 6, 6, 11, 11, 11, 11, 12, 14, 14, 5, 14,
                              14, 3, 5, 3, 3, 3, 3, 13, 13, 13, 13, 1, 1, 1};
const uint8_t blue_mixed[] = {0, 0, 0, 6, 6, 6, 6, 11, 11, 11, 11, 4, 4, 4, 4, 14,
                              14, 14, 14, 3, 3, 3, 3, 13, 13, 13, 13, 1, 1, 1};
const uint8_t purple_mixed[] = {0, 0, 0, 6, 6, 6, 6, 2, 11, 11, 11, 4, 4, 4, 4, 14,
                                14, 14, 14, 3, 3, 3, 3, 13, 13, 13, 13, 1, 1, 1};
const uint8_t grey_mixed[] = {0, 0, 0, 11, 11, 11, 11, 12, 12, 12, 12, 15, 15, 15, 15, 1, 1, 1};

const uint8_t red_solid[] = {0, 0, 2, 2, 8, 8, 10, 10, 15, 15, 7, 7, 1, 1};
const uint8_t orange_solid[] = {0, 0, 9, 9, 8, 8, 10, 10, 15, 15, 7, 7, 1, 1};
const uint8_t green_solid[] = {0, 0, 11, 11, 12, 12, 5, 5, 15, 15, 13, 13, 1, 1};
const uint8_t cyan_solid[] = {0, 0, 6, 6, 14, 14, 5, 5, 3, 3, 13, 13, 1, 1};
const uint8_t blue_solid[] = {0, 0, 6, 6, 4, 4, 14, 14, 15, 15, 13, 13, 1, 1};
const uint8_t purple_solid[] = {0, 0, 6, 6, 4, 4, 14, 14, 3, 3, 13, 13, 1, 1};
const uint8_t grey_solid[] = {0, 0, 11, 11, 12, 12, 15, 15, 1, 1};

template <size_t N>
constexpr Gradient table(const uint8_t (&pairs)[N]) {
    return Gradient{pairs, static_cast<int32_t>(N)};
}

const Gradient mixed[family_count] = {table(red_mixed),    table(orange_mixed), table(green_mixed),
                                      table(cyan_mixed),   table(blue_mixed),   table(purple_mixed),
                                      table(grey_mixed)};
const Gradient solid_only[family_count] = {table(red_solid),  table(orange_solid), table(green_solid),
                                           table(cyan_solid), table(blue_solid),   table(purple_solid),
                                           table(grey_solid)};

}  // namespace

GradientFamily gradient_family(double hue, double saturation) {
    if (!(saturation > 0.05)) return family_grey;
    if (hue < 30.0 || hue >= 330.0) return family_red;
    if (hue < 60.0) return family_orange;
    if (hue < 160.0) return family_green;
    if (hue < 190.0) return family_cyan;
    if (hue < 270.0) return family_blue;
    return family_purple;
}

Gradient gradient_of(GradientFamily family, bool solid) {
    return solid ? solid_only[family] : mixed[family];
}

// Level 1 sets a quarter of the pixels, 2 half of them in a checkerboard,
// 3 three quarters; odd lines are shifted so no columns form.
const uint8_t dither_pattern[dither_levels][2][8] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {{1, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 1, 0}},
    {{1, 0, 1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1}},
    {{1, 1, 1, 0, 1, 1, 1, 0}, {1, 0, 1, 1, 1, 0, 1, 1}},
};

GradientStep gradient_lookup(const uint8_t* pairs, int32_t length, int32_t levels, double v) {
    const int32_t entries = length / 2;
    const int32_t n = (entries - 1) * levels + 1;
    int32_t i = static_cast<int32_t>(n * v);
    if (i < 0) i = 0;
    if (i > n) i = n;
    const int32_t k = i / levels;
    GradientStep step;
    step.level = i % levels;
    step.a = ColourMix{pairs[2 * k], pairs[2 * k + 1]};
    // From the last entry on there is no next one: both at the top
    // position n and at n - 1 (level 0, which never shows the next entry).
    step.b = k + 1 < entries ? ColourMix{pairs[2 * k + 2], pairs[2 * k + 3]} : step.a;
    return step;
}

}  // namespace kolvane
