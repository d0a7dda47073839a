// The two-part 6502 displayer of .mui files, assembled from src/displayer
// during the build.
#pragma once

#include <cstdint>

namespace kolvane {

// Copies both parts into a memory image whose byte i stands for address
// $2100 + i (64 KB): part 1 to $3000..$32FF, part 2 to $B000..$B2FF.
void copy_muifli_displayer(uint8_t* image_at_2100);

// Writes the colour of the sprites over the FLI bug into the register table
// of part 1: the entries of $D021 and $D027..$D02F ($31F1, $31F7..$31FF).
void write_muifli_bug_colour(uint8_t* image_at_2100, int bug_colour);

}  // namespace kolvane
