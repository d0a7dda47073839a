// What the readers of --itype bmp share: the input opened once, the
// information block and the placement of a decoded picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/converter.h"

namespace kolvane {

struct InputFile;

// The readers over the input opened by read_picture_file.
void read_bmp_input(Converter& c, InputFile& in);
void read_png_input(Converter& c, InputFile& in);
void read_jpeg_input(Converter& c, InputFile& in);

// "<format>-information:" with its underline, then the size lines, as the
// BMP reader prints them. Honours --shutup.
void report_picture_information(const Converter& c, const char* format, long long width,
                                long long height, int bytes_per_pixel);

// Copies a decoded 8-bit RGB picture (rows of width * 3 bytes, at most
// 320 x 200) into the top-left corner of source_picture; the rest is black.
void place_rgb_picture(Converter& c, const uint8_t* rgb, int width, int height);
// The same for 8-bit R, G, B, A, composited over black.
void place_rgba_picture(Converter& c, const uint8_t* rgba, int width, int height);

}  // namespace kolvane
