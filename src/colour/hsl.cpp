// RGB to hue, saturation and lightness, in double precision.
#include <cmath>

#include "colour/prepare.h"

namespace kolvane {

Hsl rgb_to_hsl(uint8_t red, uint8_t green, uint8_t blue) {
    // A multiplication by the constant, not a division: the results must
    // match bit for bit at the family borders.
    constexpr double one_255th = 1.0 / 255.0;
    const double r = red * one_255th;
    const double g = green * one_255th;
    const double b = blue * one_255th;
    const double mx = std::fmax(r, std::fmax(g, b));
    const double mn = std::fmin(r, std::fmin(g, b));

    Hsl hsl{0.0, 0.0, (mx + mn) * 0.5};
    if (mx == mn) return hsl;

    const double d = mx - mn;
    // Where two components share the maximum the formulas agree, so the
    // later match replacing the earlier one changes nothing.
    if (r == mx) hsl.hue = std::fmod((g - b) / d * 60.0 + 360.0, 360.0);
    if (g == mx) hsl.hue = (b - r) / d * 60.0 + 120.0;
    if (b == mx) hsl.hue = (r - g) / d * 60.0 + 240.0;
    hsl.saturation = hsl.lightness <= 0.5 ? d / (mx + mn) : d / (2.0 - (mx + mn));
    return hsl;
}

}  // namespace kolvane
