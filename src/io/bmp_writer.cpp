// 320 x 200 24-bit BMP files, stored bottom-up behind a 54-byte header.
#include <cstring>

#include "io/picture_files.h"

namespace kolvane {

namespace {
// Lowest byte first, whatever the host's order: 54 becomes 36 00 00 00 in hex.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

// Expects picture_bytes bytes already in file order, bottom-up and B, G, R, as stage_bmp_rows
// leaves them. A row of 320 pixels takes 960 bytes, a multiple of 4, so no padding is needed.
void write_bmp_file(const Converter& c, const std::string& name, const uint8_t* pixel_data) {
    // Fields not set below stay 0, among them the compression type and the high bytes of the
    // 16-bit fields at 26 and 28.
    uint8_t header[54] = {'B', 'M'};
    put32(header + 2, 54 + picture_bytes);
    put32(header + 10, 54);
    put32(header + 14, 40);
    put32(header + 18, picture_width);
    put32(header + 22, picture_height);
    header[26] = 1;
    header[28] = 24;
    put32(header + 34, picture_bytes);

    write_complete_file(c, name, {{header, sizeof header}, {pixel_data, picture_bytes}});
}

// Takes lines first_line up to but not including end_line and writes only their own staging rows,
// so separate ranges can be staged in any order.
void stage_bmp_rows(const RgbPicture& picture, uint8_t* staging, int first_line, int end_line) {
    // Bottom-up, each pixel B, G, R.
    for (int y = first_line; y < end_line; ++y) {
        const uint8_t* src = picture.bytes + y * picture_row_bytes;
        uint8_t* dst = staging + (picture_height - 1 - y) * picture_row_bytes;
        for (int x = 0; x < picture_width; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
}

void write_staged_bmp(const Converter& c, const std::string& name, const uint8_t* staging) {
    report(c.settings, "Writing '%s'\n", name.c_str());
    write_bmp_file(c, name, staging);
}

// Overwrites staging buffer 0, whatever it held.
void write_picture_bmp(Converter& c, const std::string& name, const RgbPicture& picture) {
    stage_bmp_rows(picture, c.pictures.bmp_staging[0], 0, picture_height);
    write_staged_bmp(c, name, c.pictures.bmp_staging[0]);
}

void write_bmp_output(Converter& c) { write_picture_bmp(c, c.names.output_name, c.pictures.working_picture); }

}  // namespace kolvane
