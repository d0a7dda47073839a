// Small BMP files built byte by byte, for the reader's tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kolvane_test {

struct BmpLayout {
    int32_t width = 4;
    int32_t height = 2;                  // negative: rows stored top-down
    uint16_t bits_per_pixel = 24;
    uint32_t compression = 0;
    uint32_t info_header_size = 40;      // the pixel data follows header and gap
    uint32_t gap = 0;                    // bytes between header and pixel data
    uint8_t fill_byte = 0xEE;            // row padding, to show it is skipped
};

// Pixel colour at picture position (x, y), y counted from the top.
using PixelFn = std::function<void(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b)>;

// A distinct, position-dependent colour for every pixel.
inline void pattern_pixel(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = static_cast<uint8_t>(x * 7 + y);
    g = static_cast<uint8_t>(y * 13 + 5);
    b = static_cast<uint8_t>(x ^ (y * 3));
}

inline void put_le(std::string& s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

inline std::string make_bmp(const BmpLayout& layout, const PixelFn& colour = pattern_pixel) {
    const uint32_t offset = 14 + layout.info_header_size + layout.gap;
    std::string s(offset, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put_le(s, 10, offset, 4);
    put_le(s, 14, layout.info_header_size, 4);
    put_le(s, 18, static_cast<uint32_t>(layout.width), 4);
    put_le(s, 22, static_cast<uint32_t>(layout.height), 4);
    put_le(s, 26, 1, 2);
    put_le(s, 28, layout.bits_per_pixel, 2);
    put_le(s, 30, layout.compression, 4);
    const int bpp = layout.bits_per_pixel / 8;
    const int h = layout.height < 0 ? -layout.height : layout.height;
    const size_t data = static_cast<size_t>(layout.width > 0 ? layout.width : 0) * bpp;
    const size_t row = (data + 3) & ~size_t{3};
    for (int r = 0; r < h; ++r) {
        const int y = layout.height < 0 ? r : h - 1 - r;
        std::string bytes(row, static_cast<char>(layout.fill_byte));
        // Fewer than 3 bytes per pixel only serve refusals: rows stay filler.
        for (int x = 0; bpp >= 3 && x < layout.width; ++x) {
            uint8_t red, green, blue;
            colour(x, y, red, green, blue);
            bytes[x * bpp] = static_cast<char>(blue);
            bytes[x * bpp + 1] = static_cast<char>(green);
            bytes[x * bpp + 2] = static_cast<char>(red);
        }
        s += bytes;
    }
    put_le(s, 2, static_cast<uint32_t>(s.size()), 4);
    return s;
}

}  // namespace kolvane_test
