/*
 * Encodes pictures as PNG or JPEG into strings and finds the places in those bytes that a test may
 * want to change. The PNG path packs the samples into rows, which libpng compresses and hands back
 * piece by piece through a callback; the JPEG path lets libjpeg grow a buffer that is copied at
 * the end. The offset functions walk the finished file by its length fields. After a change to a
 * PNG chunk's data, its CRC has to be recomputed before a reader will see it as intact.
 */
#include "support/picture_encoders.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "io/picture_files.h"
#include "support/run_tool.h"

namespace kolvane_test {

namespace {

// The I/O pointer is the output string given to png_set_write_fn; libpng calls this repeatedly, so
// the pieces are appended.
void append_png_bytes(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// With a null flush function libpng would use its default, which treats the I/O pointer as a FILE.
void flush_nothing(png_structp) {}

int channels_of(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

// Packs one row of samples the way PNG stores them: sub-byte depths from
// the high bits down, 16-bit samples big-endian.
std::vector<png_byte> pack_row(const PngPicture& p, int y) {
    const int channels = channels_of(p.colour_type);
    const size_t per_row = static_cast<size_t>(p.width) * channels;
    // Rounded up to whole bytes: 10 one-bit samples need (10 + 7) / 8 = 2. The zero fill matters,
    // as sub-byte samples are ORed in.
    std::vector<png_byte> row((per_row * p.bit_depth + 7) / 8);
    for (size_t i = 0; i < per_row; ++i) {
        const unsigned v = p.samples[y * per_row + i];
        if (p.bit_depth == 16) {
            row[2 * i] = static_cast<png_byte>(v >> 8);
            row[2 * i + 1] = static_cast<png_byte>(v);
        } else if (p.bit_depth == 8) {
            row[i] = static_cast<png_byte>(v);
        } else {
            const size_t bit = i * p.bit_depth;
            // For depth 2, sample 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4. A
            // sample must fit its depth, or its upper bits spill into the neighbour before it.
            row[bit / 8] |= static_cast<png_byte>(v << (8 - p.bit_depth - bit % 8));
        }
    }
    return row;
}

}  // namespace

std::string encode_png(const PngPicture& p) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < p.height; ++y) rows.push_back(pack_row(p, y));
    std::vector<png_bytep> row_pointers;
    for (auto& r : rows) row_pointers.push_back(r.data());
    std::vector<png_color> palette;
    for (auto& e : p.palette) palette.push_back({e[0], e[1], e[2]});
    png_text text{};
    // libpng reports an error by jumping back here. The strings and vectors are declared above
    // this point, so the return still destroys them, and the caller gets an empty string instead
    // of a partial file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "";
    }
    png_set_write_fn(png, &out, append_png_bytes, flush_nothing);
    png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.colour_type,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!p.palette_alpha.empty())
        png_set_tRNS(png, info, p.palette_alpha.data(), static_cast<int>(p.palette_alpha.size()), nullptr);
    if (!p.comment.empty()) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        // png_text takes non-const pointers, hence the casts; png_set_text copies both strings.
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>(p.comment.c_str());
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // Takes whole rows even for an interlaced picture; libpng makes the Adam7 passes itself.
    png_write_image(png, row_pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string encode_jpeg(const std::vector<uint8_t>& samples, int width, int height, int components,
                        int quality, bool progressive) {
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    // The error handler must be in place before jpeg_create_compress, which can already report
    // errors through it.
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and enlarges it with malloc; it belongs to
    // this function and is freed below.
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = width;
    encoder.image_height = height;
    encoder.input_components = components;
    encoder.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Picks the file's colour space from in_color_space, so that has to be set first; quality and
    // progression then adjust these defaults.
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, quality, TRUE);
    if (progressive) jpeg_simple_progression(&encoder);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        // jpeg_write_scanlines advances next_scanline, which both selects the row and ends the
        // loop.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(encoder.next_scanline) * width * components);
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    // Copied only after jpeg_finish_compress, which writes out the last bytes and sets the final
    // buffer and size.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return out;
}

namespace {

// The bytes go through uint8_t because a signed char of 0x80 or more would extend its sign over
// the higher bytes.
uint32_t get_be32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

}  // namespace

size_t find_png_chunk(const std::string& png, const char* type) {
    // Chunks start after the 8-byte signature, and each adds 12 bytes (length, type, CRC) to its
    // data: an IHDR of 13 bytes at 8 puts the next chunk at 33.
    for (size_t at = 8; at + 8 <= png.size(); at += 12 + get_be32(png, at))
        if (png.compare(at + 4, 4, type) == 0) return at;
    return std::string::npos;
}

void fix_png_chunk_crc(std::string& png, size_t at) {
    const uint32_t length = get_be32(png, at);
    // The CRC covers the type and the data but not the length field, hence the start at +4 and the
    // 4 extra bytes. The length field must still be right, since it also locates the CRC.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4));
    for (int k = 0; k < 4; ++k) png[at + 8 + length + k] = static_cast<char>(crc >> (24 - 8 * k));
}

namespace {

// Walks the marker segments up to the first SOS; returns the offset of the
// segment whose marker is in `wanted` (or of the byte after SOS when
// `after_sos`).
size_t walk_jpeg(const std::string& j, const std::vector<uint8_t>& wanted, bool after_sos) {
    // Skips the two-byte SOI marker, which has no length field.
    size_t at = 2;
    while (at + 4 <= j.size() && static_cast<uint8_t>(j[at]) == 0xFF) {
        const uint8_t marker = static_cast<uint8_t>(j[at + 1]);
        const size_t length = static_cast<size_t>(static_cast<uint8_t>(j[at + 2])) << 8 | static_cast<uint8_t>(j[at + 3]);
        for (uint8_t w : wanted)
            if (marker == w) return at;
        if (marker == 0xDA) return after_sos ? at + 2 + length : std::string::npos;
        // A segment's length counts its own two bytes but not the marker: length 16 at offset 2
        // leads to offset 20.
        at += 2 + length;
    }
    return std::string::npos;
}

}  // namespace

RgbPixels bundled_bmp_pixels(const std::string& file) {
    std::unique_ptr<kolvane::Converter> c(kolvane::create_converter());
    c->settings.quiet = 1;
    kolvane::read_bmp(*c, picture_path(file));
    RgbPixels p;
    p.width = c->pictures.input_width;
    p.height = c->pictures.input_height;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* line = c->pictures.source_picture.bytes + y * kolvane::picture_row_bytes;
        // Rows in the picture buffer are picture_row_bytes apart whatever the width, so only the
        // width * 3 bytes in use are taken.
        p.rgb.insert(p.rgb.end(), line, line + p.width * 3);
    }
    return p;
}

size_t jpeg_scan_data_offset(const std::string& jpeg) { return walk_jpeg(jpeg, {}, true); }
// encode_jpeg writes 0xC0 for a baseline picture and 0xC2 for a progressive one.
size_t jpeg_frame_offset(const std::string& jpeg) { return walk_jpeg(jpeg, {0xC0, 0xC2}, false); }

}  // namespace kolvane_test
