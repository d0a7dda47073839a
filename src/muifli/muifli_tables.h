// The working tables of the MUIFLI converter, the part of the Converter that
// only convert_muifli and its steps write. Its two frames use both frames
// of the Converter's frame_buffers and line_tables.
#pragma once

#include <cstdint>

namespace kolvane {

struct MuifliTables {
    uint8_t rearm_line[2][8];
    uint8_t rearm_offset[2][8];
    int32_t sprite_area_end;
};

}  // namespace kolvane
