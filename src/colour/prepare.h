// Picture preparation (-p): the HSL conversion, the C64 colour gradients
// and their ordered dither, exposed so they can be checked one by one.
#pragma once

#include <cstdint>

#include "colour/colour.h"

namespace kolvane {

struct Hsl {
    double hue;         // degrees, 0 <= hue < 360
    double saturation;  // 0..1
    double lightness;   // 0..1
};

Hsl rgb_to_hsl(uint8_t red, uint8_t green, uint8_t blue);

// The seven colour families a pixel can fall into.
enum GradientFamily : int32_t {
    family_red = 0,
    family_orange,
    family_green,
    family_cyan,
    family_blue,
    family_purple,
    family_grey,
    family_count
};

GradientFamily gradient_family(double hue, double saturation);

// A gradient: pairs of colour numbers (first, second), darkest first,
// stored as bytes so a table of E entries is 2 * E bytes long.
struct Gradient {
    const uint8_t* pairs;
    int32_t length;  // in bytes
};

Gradient gradient_of(GradientFamily family, bool solid);

// The ordered dither: 1 selects the second of two neighbouring entries.
constexpr int dither_levels = 4;
extern const uint8_t dither_pattern[dither_levels][2][8];

struct GradientStep {
    int32_t level;  // dither level 0..levels - 1
    ColourMix a;    // the entry at the position
    ColourMix b;    // the next entry (a itself at the bright end)
};

// Position v (0..1) along a gradient with `levels` dither steps between
// neighbouring entries.
GradientStep gradient_lookup(const uint8_t* pairs, int32_t length, int32_t levels, double v);

}  // namespace kolvane
