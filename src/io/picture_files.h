// Reading and writing picture files and C64 program files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/converter.h"

namespace kolvane {

// Loads the input picture for --itype bmp: dispatches by the file's
// signature to the readers of the formats kolvane understands.
void read_picture_file(Converter& c, const std::string& name);

// Uncompressed 24-bit BMP, at most 320 x 200, bottom-up or top-down.
void read_bmp(Converter& c, const std::string& name);

// PNG and JPEG pictures of at most 320 x 200, converted to 8-bit RGB (read
// by read_picture_file), here over a file held in memory (tests, fuzzing):
// on success fills source_picture, sets the input size and returns an empty
// text; otherwise returns the fatal message that reading the file would end
// with, naming `name`, and leaves source_picture alone. The information
// block is printed unless quiet.
std::string decode_png(Converter& c, const std::string& name, const uint8_t* data, size_t size);
std::string decode_jpeg(Converter& c, const std::string& name, const uint8_t* data, size_t size);

// A picture already decoded into 8-bit R, G, B, A rows (width * 4 bytes
// each), as a browser hands it over: composited over black into
// source_picture, after the information block; more than 320 x 200 pixels
// end in the readers' "width > 320 pixels" / "height > 200 pixels".
void load_rgba_pixels(Converter& c, const uint8_t* rgba, int width, int height);

// IFLI (Gunpaint, Funpaint) and DRL interlace pictures.
void import_c64_picture(Converter& c, const std::string& name);

// 320 x 200 24-bit bottom-up BMP files.
void write_picture_bmp(Converter& c, const std::string& name, const RgbPicture& picture);
// The same in two steps: the pixel data of lines first_line..end_line - 1
// in file order (a staging area of picture_bytes), and the file of staged
// pixel data with its "Writing" line.
void stage_bmp_rows(const RgbPicture& picture, uint8_t* staging, int first_line, int end_line);
void write_staged_bmp(const Converter& c, const std::string& name, const uint8_t* staging);
void write_bmp_file(const Converter& c, const std::string& name, const uint8_t* pixel_data);
void write_bmp_output(Converter& c);

// A C64 program file: the load address, then the memory image; with --prg
// also the self-starting program, whose trial packings the workers share.
void write_output_file(Converter& c, WorkerPool& workers, const uint8_t* image, size_t length);

// Writes the parts one after the other as the file `name`, which then holds
// either its old content or all of the new: an output that is the input
// file itself is refused, and every failure ends the conversion.
struct ByteSpan {
    const void* data;
    size_t size;
};
void write_complete_file(const Converter& c, const std::string& name, std::initializer_list<ByteSpan> parts);

// Checks every output name of the conversion before anything is written:
// each must be usable, none may be the input or lead to another's file.
void check_output_names(const Converter& c);

}  // namespace kolvane
