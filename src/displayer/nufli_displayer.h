// The 6502 displayer of .nuf files, assembled from nufli_displayer.asm
// during the build; its layout scope (displayer/nufli_displayer_layout.h,
// generated) holds the addresses of the .nuf memory image.
#pragma once

#include <cstdint>

namespace kolvane {

// Copies the displayer's code and tables (its regions main, data and
// vic_table) into a memory image that starts at $2000.
void copy_nufli_displayer(uint8_t* image_at_2000);

}  // namespace kolvane
