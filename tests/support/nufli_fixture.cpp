/*
 * Makes a quiet, set-up converter and fills its working picture by palette index; paint stores the
 * colour that the destination palette holds at the time of the call.
 */
#include "support/nufli_fixture.h"

namespace kolvane_test {

std::unique_ptr<kolvane::Converter> make_nufli_converter() {
    std::unique_ptr<kolvane::Converter> c(kolvane::create_converter());
    c->settings.quiet = 1;
    kolvane::set_up_conversion(*c);
    return c;
}

void paint(kolvane::Converter& c, int x, int y, int colour) {
    uint8_t* p = c.pictures.working_picture.bytes + y * kolvane::picture_row_bytes + x * 3;
    for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(c.settings.dest_palette.colour[colour][ch]);
}

void paint_rect(kolvane::Converter& c, int x0, int y0, int width, int height, int colour) {
    // The far edges are excluded, so a width or height of 0 paints nothing.
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) paint(c, x, y, colour);
}

kolvane::SourceColours source_colours(std::initializer_list<std::pair<int, int>> entries) {
    kolvane::SourceColours s;
    // -1 stays for a source without an entry; a source listed twice keeps its last colour.
    for (int32_t& v : s.colour) v = -1;
    for (const auto& [source, colour] : entries) s.colour[source] = colour;
    return s;
}

}  // namespace kolvane_test
