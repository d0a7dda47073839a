// Writes PNG and JPEG files in memory with the same libraries kolvane reads
// them with, so the tests can build every colour type and layout they need.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kolvane_test {

struct PngPicture {
    int width = 0;
    int height = 0;
    int colour_type = 2;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bit_depth = 8;
    bool interlaced = false;
    // Unpacked samples, row by row, channels of a pixel together; for a
    // palette picture one index per pixel.
    std::vector<uint16_t> samples;
    std::vector<std::array<uint8_t, 3>> palette;
    std::vector<uint8_t> palette_alpha;  // tRNS of a palette picture; may be shorter
    std::string comment;                 // a tEXt chunk when not empty
};

// The PNG file; empty when libpng refuses the picture.
std::string encode_png(const PngPicture& picture);

// A JPEG of `components` (3: R, G, B; 1: grey) 8-bit samples per pixel.
std::string encode_jpeg(const std::vector<uint8_t>& samples, int width, int height, int components,
                        int quality, bool progressive);

// PNG chunks: the offset of the first chunk of the type (its length
// field), or std::string::npos; and the CRC of a chunk recomputed after
// its data were changed.
size_t find_png_chunk(const std::string& png, const char* type);
void fix_png_chunk_crc(std::string& png, size_t chunk_offset);

// The pixels of a bundled BMP as read by kolvane's BMP reader: rows of
// width * 3 bytes, R, G, B, from the top.
struct RgbPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
RgbPixels bundled_bmp_pixels(const std::string& file);

// Offset of the first byte after the SOS segment (the entropy-coded data),
// and of the SOF0/SOF2 segment's marker, or std::string::npos.
size_t jpeg_scan_data_offset(const std::string& jpeg);
size_t jpeg_frame_offset(const std::string& jpeg);

}  // namespace kolvane_test
