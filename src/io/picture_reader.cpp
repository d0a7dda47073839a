// The input picture for --itype bmp: the first bytes of the file tell a PNG
// (its 8-byte signature) or a JPEG (the SOI marker FF D8) from everything
// else, which the BMP reader takes and judges as before. The file is opened
// once; the reader it goes to goes on from the bytes already read.
#include <cstdio>
#include <cstring>

#include "io/input_file.h"
#include "io/picture_files.h"
#include "io/picture_reading.h"

namespace kolvane {

namespace {

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

void read_picture_file(Converter& c, const std::string& name) {
    InputFile in;
    open_input_file(in, name, picture_file_limit);
    const size_t got = fill_input(in, sizeof png_signature);
    const uint8_t* head = in.bytes.data();
    if (got >= sizeof png_signature && std::memcmp(head, png_signature, sizeof png_signature) == 0)
        read_png_input(c, in);
    else if (got >= 2 && head[0] == 0xFF && head[1] == 0xD8)
        read_jpeg_input(c, in);
    else
        read_bmp_input(c, in);  // also reports a file that is empty
}

void beyond_limit_text(const InputFile& in, char* out, size_t size) {
    std::snprintf(out, size, "its picture goes on beyond the first %zu bytes that are read of an input", in.limit);
}

void refuse_beyond_limit(const InputFile& in) {
    char reason[128];
    beyond_limit_text(in, reason, sizeof reason);
    fatal("input file \"%s\" is too large: %s\n", in.name.c_str(), reason);
}

void report_picture_information(const Converter& c, const char* format, long long width,
                                long long height, int bytes_per_pixel) {
    const std::string title = std::string(format) + "-information:";
    report(c, "%s\n%s\n", title.c_str(), std::string(title.size(), '-').c_str());
    report(c, "sizex: %lld\n", width);
    report(c, "sizey: %lld\n", height);
    report(c, "bytes per pixel: %d\n", bytes_per_pixel);
    report(c, "\n");
}

void place_rgb_picture(Converter& c, const uint8_t* rgb, int width, int height) {
    std::memset(c.source_picture.bytes, 0, picture_bytes);
    for (int y = 0; y < height; ++y)
        std::memcpy(c.source_picture.bytes + y * picture_row_bytes, rgb + static_cast<size_t>(y) * width * 3,
                    static_cast<size_t>(width) * 3);
}

}  // namespace kolvane
