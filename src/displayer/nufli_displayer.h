// The 6502 displayer of .nuf files, assembled from src/displayer during the
// build.
#pragma once

#include <cstdint>

namespace kolvane {

// Copies the displayer's code and tables into a memory image that starts at
// $2000: the main routine at $3000..$31F4, the row template and tables at
// $3300..$33D5 and the initial VIC register values at $3FC0..$3FEF.
void copy_nufli_displayer(uint8_t* image_at_2000);

}  // namespace kolvane
