// The picture every step of a conversion works on: 320 x 200 pixels.
#pragma once

#include <cstdint>

namespace kolvane {

constexpr int picture_width = 320;
constexpr int picture_height = 200;
constexpr int picture_row_bytes = picture_width * 3;
constexpr int picture_bytes = picture_row_bytes * picture_height;
constexpr int pixel_count = picture_width * picture_height;

// 320 x 200 pixels, R, G, B, rows from the top.
struct RgbPicture {
    uint8_t bytes[picture_bytes];
};

}  // namespace kolvane
