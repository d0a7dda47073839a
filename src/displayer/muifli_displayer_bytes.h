// The assembled displayer of .mui files, by part; the definitions are
// generated at build time from muifli_displayer.asm (see displayer.cmake).
// Where the parts go: muifli/mui_layout.h.
#pragma once

#include <cstdint>

#include "muifli/mui_layout.h"

namespace kolvane {

// $3000..$32FF: start-up, the code generator's main loop, the VIC register
// table ($31D0..$31FF) and frame 0's interrupts ($3200).
extern const uint8_t muifli_displayer_part1[mui_displayer_size];

// $B000..$B2FF: frame 1's set-up, the generator's helpers and frame 1's
// interrupts ($B200).
extern const uint8_t muifli_displayer_part2[mui_displayer_size];

}  // namespace kolvane
