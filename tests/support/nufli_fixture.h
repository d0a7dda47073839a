// Test support for the NUFLI unit tests: a set-up converter and ways to
// paint its working picture in palette colours.
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

#include "core/converter.h"
#include "nufli/nufli.h"
#include "support/converter_fixture.h"

namespace kolvane_test {

// A converter after set_up_conversion, quiet, with the default palettes.
std::unique_ptr<kolvane::Converter> make_nufli_converter();

// Paints working-picture pixels in destination palette colours.
void paint(kolvane::Converter& c, int x, int y, int colour);
void paint_rect(kolvane::Converter& c, int x0, int y0, int width, int height, int colour);

// A SourceColours with the given (source, colour) entries, all others -1.
kolvane::SourceColours source_colours(std::initializer_list<std::pair<int, int>> entries);

}  // namespace kolvane_test
