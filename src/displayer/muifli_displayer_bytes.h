// The assembled displayer of .mui files, by part; the definitions are
// generated at build time from muifli_displayer.asm (see displayer.cmake).
#pragma once

#include <cstdint>

namespace kolvane {

// $3000..$32FF: start-up, the code generator's main loop, the VIC register
// table ($31D0..$31FF) and frame 0's interrupts ($3200).
constexpr int muifli_displayer_part1_address = 0x3000;
constexpr int muifli_displayer_part_size = 768;
extern const uint8_t muifli_displayer_part1[muifli_displayer_part_size];

// $B000..$B2FF: frame 1's set-up, the generator's helpers and frame 1's
// interrupts ($B200).
constexpr int muifli_displayer_part2_address = 0xb000;
extern const uint8_t muifli_displayer_part2[muifli_displayer_part_size];

// The values the start-up copies to $D000..$D02F.
constexpr int muifli_register_table_address = 0x31d0;

}  // namespace kolvane
