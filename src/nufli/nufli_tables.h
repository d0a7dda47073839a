// The working tables of the NUFLI converter, the part of the Converter that
// only convert_nufli and its steps write.
#pragma once

#include <cstdint>

#include "core/picture.h"

namespace kolvane {

// NUFLI switch tables: six register writes per display row, rows 0..100.
struct SwitchTables {
    int32_t value[101][6];   // switch value codes, 255 = not set
    int32_t free[101][6];    // 1 = free, 0 = taken
    int32_t free_count[101];
    int32_t free_colour_count[101];
    int32_t free_work[101];
    int32_t lower_free;
};

// The C64 memory image from $2000 that becomes the .nuf file (23040 bytes
// of it are written).
constexpr int nufli_image_size = 64000;
constexpr int nufli_file_length = 23040;

// Ink, paper, sprite colours, bitmap and sprite bytes live in frame 0 of
// the Converter's frame_buffers, the FLI-bug register colours in frame 0 of
// its line_tables (see the views in nufli.h).
struct NufliTables {
    int32_t pixel_source[pixel_count];  // ColourSource of every pixel
    int32_t bug_hires_bytes[picture_height][3];
    int32_t bug_multi_bytes[picture_height][3];
    SwitchTables switches;
    uint8_t image[nufli_image_size];    // the memory image being assembled
};

}  // namespace kolvane
