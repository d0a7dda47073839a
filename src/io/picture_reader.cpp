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

}  // namespace kolvane
