// Test support for the MUIFLI unit tests: a set-up converter for MUIFLI
// output and ways to paint its working picture.
#pragma once

#include <memory>

#include "core/converter.h"

namespace kolvane_test {

// A converter after set_up_conversion, quiet, for MUIFLI output with mixes
// allowed and the default palettes.
inline std::unique_ptr<kolvane::Converter> make_muifli_converter() {
    std::unique_ptr<kolvane::Converter> c(kolvane::create_converter());
    c->settings.quiet = 1;
    c->settings.output_type = kolvane::muifli;
    kolvane::set_up_conversion(*c);
    c->settings.solid_only = 0;
    c->muifli.sprite_area_end = 312;
    return c;
}

inline void paint_rgb(kolvane::Converter& c, int x, int y, int r, int g, int b) {
    uint8_t* p = c.pictures.working_picture.bytes + y * kolvane::picture_row_bytes + x * 3;
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
}

// Paints pixel (x, y) in the colour of the allowed mix of colours a and b.
inline void paint_mix(kolvane::Converter& c, int x, int y, int a, int b) {
    const int i = c.colours.mix_index[a][b];
    paint_rgb(c, x, y, c.colours.mix_red[i], c.colours.mix_green[i], c.colours.mix_blue[i]);
}

}  // namespace kolvane_test
