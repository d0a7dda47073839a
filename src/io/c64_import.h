// IFLI (Gunpaint, Funpaint) and DRL interlace pictures: decoding a file's
// bytes into a C64 image memory and rendering its two multicolour frames.
// Both steps work on byte buffers and never look past the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/converter.h"

namespace kolvane {

// The IFLI image memory: per frame 8 FLI screens and a bitmap, and the
// shared colour RAM. Both IFLI variants are brought into this layout.
constexpr size_t ifli_image_size = 33792;
constexpr size_t ifli_colour_ram = 16384;
constexpr size_t ifli_frame_offset = 17384;  // frame f starts at f * 17384
constexpr size_t ifli_bitmap = 8192;         // within a frame

// The DRL image memory follows a 2-byte load address; of its 32768 bytes
// the first 18240 are used.
constexpr size_t drl_image_size = 32768;
constexpr size_t drl_used_size = 18240;
constexpr size_t drl_colour_ram = 0;
constexpr size_t drl_screen = 1024;
constexpr size_t drl_bitmap[2] = {2048, 10240};
constexpr size_t drl_background = 10048;

// File sizes the formats need: everything up to the last byte used.
constexpr size_t gunpaint_file_size = 33794;
constexpr size_t funpaint_header_size = 18;
constexpr size_t funpaint_file_size = funpaint_header_size + ifli_image_size;  // unpacked
constexpr size_t drl_file_size = 2 + drl_used_size;

// Load addresses. DRL has no magic: its load address is the one sign that a
// file is one. Gunpaint's is not examined (its magic decides), Funpaint's
// is part of its magic; they serve for the largest file below.
constexpr size_t gunpaint_load_address = 0x4000;
constexpr size_t funpaint_load_address = 0x3FF0;
constexpr size_t drl_load_address = 0x5800;

// The largest file of a format: a C64 program file holds at most the
// memory from its load address to the end, $FFFF.
constexpr size_t largest_program_file(size_t load_address) { return 2 + 0x10000 - load_address; }
constexpr size_t gunpaint_largest_file = largest_program_file(gunpaint_load_address);
constexpr size_t funpaint_largest_file = largest_program_file(funpaint_load_address);
constexpr size_t drl_largest_file = largest_program_file(drl_load_address);

// The largest part of a file that is used.
constexpr size_t c64_file_limit = 64000;

enum C64Format : int32_t { gunpaint_ifli, funpaint_ifli, funpaint_packed_ifli, drl_picture };

enum DecodeStatus : int32_t {
    decode_ok,
    decode_unknown_format,   // ifli with neither magic
    decode_too_short,        // fewer bytes than the format uses
    decode_stream_ends,      // a packed stream that stops early
    decode_too_long,         // more bytes than a file of the format holds
    decode_wrong_address,    // a load address other than the format's
};

struct C64Image {
    C64Format format;
    uint8_t memory[ifli_image_size];  // IFLI or DRL layout, by format
};

struct DecodeResult {
    DecodeStatus status;
    C64Format format;  // when recognised
    size_t have;       // bytes there: file bytes, or bytes unpacked; the load address
    size_t need;       // bytes the format needs, or holds at most; its load address
};

// Unpacks a Funpaint stream: bytes other than `escape` are literals; the
// escape byte is followed by a count and a value, the value repeated count
// times. Fills `out` with `out_size` bytes and returns how many the stream
// produced (capped at out_size); fewer means it ended early.
size_t unpack_funpaint(const uint8_t* stream, size_t length, uint8_t escape, uint8_t* out, size_t out_size);

// Recognises and decodes the bytes of a file of input type `type` (ifli or
// drl) into `image`.
DecodeResult decode_c64_picture(int32_t type, const uint8_t* file, size_t length, C64Image& image);

// Decodes the bytes of a file for the converter's input type and import
// mode and, when that succeeds, renders them into its source picture, sets
// the input size to 320 x 200 and switches preparation off.
DecodeResult import_c64_bytes(Converter& c, const uint8_t* file, size_t length);

// Draws both frames of `image` into `picture` in the colours of `palette`.
void render_c64_picture(const C64Image& image, const Palette& palette, int32_t mode, RgbPicture& picture);

}  // namespace kolvane
