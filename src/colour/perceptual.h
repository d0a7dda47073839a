// Colour as people see it: sRGB bytes to linear light and to CIELAB (D65).
// Light mixes linearly, so errors are spread in linear light; how different
// two colours look is judged in CIELAB.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kolvane {

struct Lab {
    double l, a, b;
};

// An sRGB channel byte as linear light, 0..1.
inline double srgb_to_linear(double byte_value) {
    const double v = byte_value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Linear light 0..1 back to an sRGB channel value 0..255 (not rounded).
inline double linear_to_srgb(double v) {
    if (v <= 0.0) return 0.0;
    if (v >= 1.0) return 255.0;
    return 255.0 * (v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
}

// Cube root of t > 0: a first guess from the exponent bits, then two Halley
// steps (each triples the correct digits), to about 1e-12. Faster than the
// library's and made of plain arithmetic only, so it gives the same bits
// everywhere.
inline double cube_root(double t) {
    uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    bits = bits / 3 + 0x2A9F7893782DA1CEull;
    double r;
    std::memcpy(&r, &bits, sizeof r);
    for (int i = 0; i < 2; ++i) {
        const double r3 = r * r * r;
        r = r * (r3 + 2.0 * t) / (2.0 * r3 + t);
    }
    return r;
}

inline double lab_f(double t) {
    constexpr double epsilon = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > epsilon ? cube_root(t) : (kappa * t + 16.0) / 116.0;
}

// Linear sRGB (D65) to CIELAB relative to the D65 white.
inline Lab linear_to_lab(double r, double g, double b) {
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Squared CIE76 colour difference.
inline double delta_e_squared(const Lab& p, const Lab& q) {
    const double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

}  // namespace kolvane
