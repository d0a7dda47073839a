// PNG pictures of at most 320 x 200 pixels. Every colour type and depth is
// turned into 8-bit R, G, B, A by libpng's transforms; the alpha channel is
// then composited over black, since the C64 picture has no transparency.
//
// libpng reports errors by calling back, and leaves a failed read through
// longjmp. Its callbacks here only keep the message: nothing reaches
// standard output, and a damaged file never aborts the process.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/picture_files.h"
#include "io/picture_reading.h"

namespace kolvane {

namespace {

// The file in memory and the last message of libpng.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t position;
    char message[256];
};

enum PngOutcome { png_decoded, png_too_wide, png_too_tall, png_damaged };

void on_png_error(png_structp png, png_const_charp text) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    std::snprintf(source->message, sizeof source->message, "%s", text);
    png_longjmp(png, 1);
}

// Warnings are about chunks the reader does not use; benign errors, which
// concern the pixel data, are made errors below.
void on_png_warning(png_structp, png_const_charp) {}

void read_png_bytes(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->position) png_error(png, "the file is cut short");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

// Ancillary chunks that carry nothing the conversion uses. They are skipped
// unparsed (their CRC is still checked), so that a colour profile or gamma
// value libpng dislikes cannot refuse a picture whose pixels are sound.
const png_byte unused_chunks[] = {
    'b', 'K', 'G', 'D', 0, 'c', 'H', 'R', 'M', 0, 'e', 'X', 'I', 'f', 0, 'g', 'A', 'M', 'A', 0,
    'h', 'I', 'S', 'T', 0, 'i', 'C', 'C', 'P', 0, 'i', 'T', 'X', 't', 0, 'o', 'F', 'F', 's', 0,
    'p', 'C', 'A', 'L', 0, 'p', 'H', 'Y', 's', 0, 's', 'B', 'I', 'T', 0, 's', 'C', 'A', 'L', 0,
    's', 'P', 'L', 'T', 0, 's', 'R', 'G', 'B', 0, 't', 'E', 'X', 't', 0, 't', 'I', 'M', 'E', 0,
    'z', 'T', 'X', 't', 0,
};

// Decodes into `rgba` (room for 320 x 200 x 4 bytes). Only plain data lives
// in this frame, because libpng leaves it by longjmp.
PngOutcome run_png_decoder(Converter& c, PngSource& source, uint8_t* rgba) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::snprintf(source.message, sizeof source.message, "not enough memory");
        return png_damaged;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(source.message, sizeof source.message, "not enough memory");
        return png_damaged;
    }
    png_bytep rows[picture_height];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return png_damaged;
    }

    png_set_read_fn(png, &source, read_png_bytes);
    // The size limit is ours and is checked below with its own message.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(png, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused_chunks,
                                static_cast<int>(sizeof unused_chunks / 5));
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    c.pictures.input_width = static_cast<int32_t>(width);  // libpng refuses more than 2^31 - 1
    c.pictures.input_height = static_cast<int32_t>(height);
    c.pictures.input_bytes_per_pixel = 3;
    report_picture_information(c, "PNG", width, height, 3);
    PngOutcome outcome = png_decoded;
    if (width > picture_width)
        outcome = png_too_wide;
    else if (height > picture_height)
        outcome = png_too_tall;
    if (outcome != png_decoded) {
        png_destroy_read_struct(&png, &info, nullptr);
        return outcome;
    }

    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // opaque where the file has no alpha
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "unexpected row layout after conversion to RGBA");

    for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows);
    png_read_end(png, nullptr);  // the rest of the file up to IEND, CRCs included
    png_destroy_read_struct(&png, &info, nullptr);
    return png_decoded;
}

}  // namespace

std::string decode_png(Converter& c, const std::string& name, const uint8_t* data, size_t size) {
    PngSource source = {data, size, 0, {}};
    std::vector<uint8_t> rgba(static_cast<size_t>(picture_bytes) / 3 * 4);
    switch (run_png_decoder(c, source, rgba.data())) {
        case png_decoded: break;
        case png_too_wide: return "width > 320 pixels\n";
        case png_too_tall: return "height > 200 pixels\n";
        case png_damaged: return "can't read PNG file \"" + name + "\": " + source.message + "\n";
    }

    place_rgba_picture(c, rgba.data(), c.pictures.input_width, c.pictures.input_height);
    return "";
}

void read_png(Converter& c, const std::string& name) {
    const std::vector<uint8_t> file = read_input_bytes(name);
    const std::string failure = decode_png(c, name, file.data(), file.size());
    if (!failure.empty()) fatal("%s", failure.c_str());
}

}  // namespace kolvane
