// PNG pictures of at most 320 x 200 pixels. Every colour type and depth is
// turned into 8-bit R, G, B, A by libpng's transforms; the alpha channel is
// then composited over black, since the C64 picture has no transparency.
//
// libpng reports errors by calling back, and leaves a failed read through
// longjmp. Its callbacks here only keep the message: nothing reaches
// standard output, and a damaged file never aborts the process.
//
// Once the picture's rows are read, libpng would inflate every further byte
// of image data before it finds that there is too much: megabytes of
// compressed zeros cost it minutes. The reader follows the chunks itself,
// inflates the image data beside libpng as they are read, and stops as soon
// as they give more bytes than the picture's rows need.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/input_file.h"
#include "io/picture_files.h"
#include "io/picture_reading.h"

namespace kolvane {

namespace {

// The input, where libpng reads in it, the chunk that holds that place, the
// count of the image data inflated so far, and the last message of libpng.
struct PngSource {
    InputFile* in;
    size_t position;
    size_t data_start;     // the data of the chunk at `position`, from here
    size_t data_end;       // to here, followed by the 4 CRC bytes
    bool image_data;       // an IDAT chunk
    int counting;          // 0 before the first IDAT, 1 while counting, 2 done
    uint64_t row_bytes;    // what the rows need, filter bytes included
    uint64_t inflated;
    bool z_open;           // z needs inflateEnd
    z_stream z;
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

uint32_t get32_big_endian(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The bytes of the filtered rows the picture's header asks for: each row is
// a filter byte and its packed samples; an interlaced picture has the rows
// of its seven passes. 0 when the first chunk is not a header.
uint64_t filtered_row_bytes(const std::vector<uint8_t>& b) {
    if (b.size() < 33 || std::memcmp(&b[12], "IHDR", 4) != 0) return 0;
    const uint64_t width = get32_big_endian(&b[16]), height = get32_big_endian(&b[20]);
    int channels = 0;
    switch (b[25]) {
        case 0: case 3: channels = 1; break;
        case 2: channels = 3; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return 0;
    }
    const uint64_t bits = static_cast<uint64_t>(channels) * b[24];
    auto rows = [&](uint64_t w, uint64_t h) { return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };
    if (b[28] == 0) return rows(width, height);
    static const uint64_t x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
    static const uint64_t y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int p = 0; p < 7; ++p)
        total += rows(width > x0[p] ? (width - x0[p] + dx[p] - 1) / dx[p] : 0,
                      height > y0[p] ? (height - y0[p] + dy[p] - 1) / dy[p] : 0);
    return total;
}

// Inflates image data as libpng reads them; too many bytes end the reading.
// A stream that is damaged is left to libpng to report.
void count_image_data(png_structp png, PngSource& s, const uint8_t* data, size_t size) {
    if (s.counting == 0) {
        s.row_bytes = filtered_row_bytes(s.in->bytes);
        s.z_open = s.row_bytes > 0 && inflateInit(&s.z) == Z_OK;
        s.counting = s.z_open ? 1 : 2;
    }
    if (s.counting != 1) return;
    s.z.next_in = const_cast<Bytef*>(data);
    s.z.avail_in = static_cast<uInt>(size);
    uint8_t scratch[16384];
    do {
        s.z.next_out = scratch;
        s.z.avail_out = sizeof scratch;
        const int status = inflate(&s.z, Z_NO_FLUSH);
        s.inflated += sizeof scratch - s.z.avail_out;
        if (s.inflated > s.row_bytes) png_error(png, "Too much image data");
        if (status != Z_OK) {
            if (status != Z_BUF_ERROR) s.counting = 2;
            return;
        }
    } while (s.z.avail_in > 0 || s.z.avail_out == 0);
}

// Follows the chunks over the bytes [from, end) that libpng reads, which
// are there, and counts their image data.
void follow_chunks(png_structp png, PngSource& s, size_t from, size_t end) {
    const std::vector<uint8_t>& bytes = s.in->bytes;
    for (size_t at = from; at < end;) {
        const size_t chunk_end = s.data_end + 4;
        if (at >= chunk_end) {
            // The next chunk begins where this one ends; libpng reads its
            // length and type in one piece.
            if (chunk_end + 8 > bytes.size()) return;
            s.data_start = chunk_end + 8;
            s.data_end = s.data_start + get32_big_endian(&bytes[chunk_end]);
            s.image_data = std::memcmp(&bytes[chunk_end + 4], "IDAT", 4) == 0;
            continue;
        }
        const size_t stop = std::min(end, chunk_end);
        const size_t a = std::max(at, s.data_start), b = std::min(stop, s.data_end);
        if (s.image_data && b > a) count_image_data(png, s, &bytes[a], b - a);
        at = stop;
    }
}

void read_png_bytes(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    InputFile& in = *source->in;
    if (fill_input(in, source->position + count) < source->position + count) {
        char reason[128] = "the file is cut short";
        if (input_cut_by_limit(in)) beyond_limit_text(in, reason, sizeof reason);
        png_error(png, reason);
    }
    follow_chunks(png, *source, source->position, source->position + count);
    std::memcpy(out, in.bytes.data() + source->position, count);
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

namespace {

std::string decode_png_input(Converter& c, InputFile& in) {
    // The chunks begin after the 8-byte signature.
    PngSource source{};
    source.in = &in;
    source.data_end = 4;
    const std::string& name = in.name;
    std::vector<uint8_t> rgba(static_cast<size_t>(picture_bytes) / 3 * 4);
    const PngOutcome outcome = run_png_decoder(c, source, rgba.data());
    if (source.z_open) inflateEnd(&source.z);
    switch (outcome) {
        case png_decoded: break;
        case png_too_wide: return "width > 320 pixels\n";
        case png_too_tall: return "height > 200 pixels\n";
        case png_damaged: return "can't read PNG file \"" + name + "\": " + source.message + "\n";
    }

    place_rgba_picture(c, rgba.data(), c.pictures.input_width, c.pictures.input_height);
    return "";
}

}  // namespace

std::string decode_png(Converter& c, const std::string& name, const uint8_t* data, size_t size) {
    InputFile in;
    input_from_memory(in, name, data, size);
    return decode_png_input(c, in);
}

void read_png_input(Converter& c, InputFile& in) {
    const std::string failure = decode_png_input(c, in);
    if (!failure.empty()) fatal("%s", failure.c_str());
}

}  // namespace kolvane
