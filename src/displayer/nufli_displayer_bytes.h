// The assembled displayer, by region; the definitions are generated at build
// time from nufli_displayer.asm (see displayer.cmake).
#pragma once

#include <cstdint>

namespace kolvane {

// $3000..$31F4: start-up, code generator and raster interrupts.
constexpr int nufli_displayer_main_address = 0x3000;
constexpr int nufli_displayer_main_size = 501;
extern const uint8_t nufli_displayer_main[nufli_displayer_main_size];

// $3300..$33D5: row template, $D018 table and switch decoder.
constexpr int nufli_displayer_data_address = 0x3300;
constexpr int nufli_displayer_data_size = 214;
extern const uint8_t nufli_displayer_data[nufli_displayer_data_size];

// $3FC0..$3FEF: the values the start-up copies to VIC registers $D000..$D02F.
constexpr int nufli_displayer_vic_table_address = 0x3fc0;
constexpr int nufli_displayer_vic_table_size = 48;
extern const uint8_t nufli_displayer_vic_table[nufli_displayer_vic_table_size];

}  // namespace kolvane
