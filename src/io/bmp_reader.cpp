// Uncompressed 24-bit Windows bitmaps of at most 320 x 200 pixels. The
// pixel data is found through the offset field, so any header version works.
#include <algorithm>
#include <cstring>

#include "io/input_file.h"
#include "io/picture_files.h"
#include "io/picture_reading.h"

namespace kolvane {

namespace {

// Built from single bytes, so neither alignment nor the host's byte order matters. The bytes 38 FF
// FF FF give -200, the height of a top-down picture of 200 lines.
int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int get16(const uint8_t* p) { return p[0] | p[1] << 8; }

}  // namespace

void read_bmp(Converter& c, const std::string& name) {
    InputFile in;
    open_input_file(in, name, picture_file_limit);
    read_bmp_input(c, in);
}

// Counts offsets from the start of the file, so bytes the caller has already read into the input
// are used again, not lost.
void read_bmp_input(Converter& c, InputFile& in) {
    const std::string& name = in.name;
    uint8_t header[54] = {};
    // fill_input returns all bytes held, often far more than the 54 asked for, so the count is
    // capped before the copy.
    const size_t got = std::min(fill_input(in, sizeof header), sizeof header);
    std::memcpy(header, in.bytes.data(), got);
    if (got == 0) fatal("error while reading input file \"%s\"\n", name.c_str());
    // Whatever part of the signature is there must match.
    if (header[0] != 'B' || (got >= 2 && header[1] != 'M')) fatal("input file is not a BMP.\n");
    // Comes after the signature test, so a short file of another kind is reported as not a BMP.
    if (got < sizeof header)
        fatal("input file \"%s\" is too short for a BMP (%zu of 54 header bytes)\n", name.c_str(), got);

    const uint32_t data_offset = static_cast<uint32_t>(get32(header + 10));
    const int32_t width = get32(header + 18);
    const int64_t raw_height = get32(header + 22);
    const bool top_down = raw_height < 0;
    // A negative height marks rows stored from the top down. In 64 bits even the lowest 32-bit
    // value can be negated without overflow.
    const int64_t height = top_down ? -raw_height : raw_height;
    const int bytes_per_pixel = get16(header + 28) / 8;

    c.pictures.input_width = width;
    c.pictures.input_height = static_cast<int32_t>(height);  // checked against 200 below
    c.pictures.input_bytes_per_pixel = bytes_per_pixel;

    report(c.settings, "BMP-information:\n");
    report(c.settings, "----------------\n");
    report(c.settings, "sizex: %d\n", width);
    report(c.settings, "sizey: %lld\n", static_cast<long long>(height));
    report(c.settings, "bytes per pixel: %d\n", bytes_per_pixel);
    report(c.settings, "\n");

    if (get16(header + 30) != 0) fatal("Wrong compression type (no RLE please)\n");
    if (bytes_per_pixel != 3) fatal("Colourdepth != 24\n");
    // These checks must precede the size arithmetic and the copying: they keep each row within the
    // row buffer and the source picture, and a negative width would turn into a huge size_t.
    if (width > picture_width) fatal("width > 320 pixels\n");
    if (width < 0) fatal("width < 0 pixels\n");
    if (height > picture_height) fatal("height > 200 pixels\n");

    // Rows are padded to a multiple of 4 bytes.
    const size_t data_bytes = static_cast<size_t>(width) * 3;
    // Rounds up to a multiple of 4: a width of 3 has 9 data bytes and takes 12, a width of 320 has
    // 960 and stays at 960.
    const size_t row_bytes = (data_bytes + 3) & ~static_cast<size_t>(3);
    const size_t pixel_bytes = static_cast<size_t>(height) * row_bytes;
    const size_t end = data_offset + pixel_bytes;
    // Only a picture cut off by the read limit is refused here. A file that really ends early goes
    // on to the loop, which fills the gap with zeros.
    if (pixel_bytes > 0 && fill_input(in, end) < end && input_cut_by_limit(in)) refuse_beyond_limit(in);

    uint8_t row[picture_row_bytes + 3];
    for (int64_t r = 0; r < height; ++r) {
        const size_t at = data_offset + static_cast<size_t>(r) * row_bytes;
        // The comparison comes first because the subtraction would wrap around when the row starts
        // past the last byte read.
        const size_t have = at >= in.bytes.size() ? 0 : std::min(row_bytes, in.bytes.size() - at);
        if (have > 0) std::memcpy(row, in.bytes.data() + at, have);
        // Every byte the file lacks is taken as 0 and reported once.
        for (size_t i = have; i < row_bytes; ++i) {
            row[i] = 0;
            warn("Preliminary end of file\n");
        }
        const int64_t line = top_down ? r : height - 1 - r;
        uint8_t* dst = c.pictures.source_picture.bytes + line * picture_row_bytes;
        for (int32_t x = 0; x < width; ++x) {
            // The file stores B, G, R and the picture R, G, B, so the outer two bytes change
            // places.
            dst[3 * x] = row[3 * x + 2];
            dst[3 * x + 1] = row[3 * x + 1];
            dst[3 * x + 2] = row[3 * x];
        }
    }
}

}  // namespace kolvane
