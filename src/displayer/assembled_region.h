// A region of an assembled 6502 program, as the build embeds it (see
// assemble_program.cmake): the bytes from its start address up to its limit.
#pragma once

#include <cstdint>

namespace kolvane {

struct AssembledRegion {
    const char* name;
    int start;  // C64 address
    int size;
    const uint8_t* bytes;
};

// Copies every region into a memory image whose first byte belongs at
// C64 address image_start.
template <int N>
void copy_regions(const AssembledRegion (&regions)[N], uint8_t* image, int image_start) {
    for (const AssembledRegion& r : regions)
        for (int i = 0; i < r.size; ++i) image[r.start - image_start + i] = r.bytes[i];
}

}  // namespace kolvane
