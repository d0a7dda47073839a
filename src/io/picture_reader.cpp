// The input picture for --itype bmp: the first bytes of the file tell a PNG
// (its 8-byte signature) or a JPEG (the SOI marker FF D8) from everything
// else, which the BMP reader takes and judges as before.
#include <cstdio>
#include <cstring>

#include "io/picture_files.h"
#include "io/picture_reading.h"

namespace kolvane {

namespace {

constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

}  // namespace

void read_picture_file(Converter& c, const std::string& name) {
    uint8_t head[8] = {};
    size_t got = 0;
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    if (got == sizeof head && std::memcmp(head, png_signature, sizeof head) == 0)
        read_png(c, name);
    else if (got >= 2 && head[0] == 0xFF && head[1] == 0xD8)
        read_jpeg(c, name);
    else
        read_bmp(c, name);  // also reports a file that can't be opened or is empty
}

std::vector<uint8_t> read_input_bytes(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) fatal("can't open input file \"%s\"\n", name.c_str());
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || bytes.empty()) fatal("error while reading input file \"%s\"\n", name.c_str());
    return bytes;
}

}  // namespace kolvane
