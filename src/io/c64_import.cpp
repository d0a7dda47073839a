// Import of IFLI and DRL pictures in place of a BMP: the file is read once,
// decoded and rendered into the source picture in the destination palette.
#include <cstdio>
#include <memory>
#include <vector>

#include "io/c64_import.h"
#include "io/picture_files.h"

namespace kolvane {

namespace {

const char* format_name(C64Format f) {
    switch (f) {
        case gunpaint_ifli: return "Gunpaint IFLI";
        case funpaint_ifli: return "Funpaint IFLI";
        case funpaint_packed_ifli: return "packed Funpaint IFLI";
        case drl_picture: return "DRL";
    }
    return "C64";
}

}  // namespace

DecodeResult import_c64_bytes(Converter& c, const uint8_t* file, size_t length) {
    auto image = std::make_unique<C64Image>();
    const DecodeResult r = decode_c64_picture(c.settings.input_type, file, length, *image);
    if (r.status != decode_ok) return r;
    render_c64_picture(*image, c.settings.dest_palette, c.settings.import_mode, c.pictures.source_picture);
    c.pictures.input_width = picture_width;
    c.pictures.input_height = picture_height;
    return r;
}

void import_c64_picture(Converter& c, const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) fatal("can't open input file \"%s\"\n", name.c_str());
    std::vector<uint8_t> file(c64_file_limit);
    const size_t length = std::fread(file.data(), 1, file.size(), f);
    std::fclose(f);
    if (length == 0) fatal("error while reading input file \"%s\"\n", name.c_str());

    const DecodeResult r = import_c64_bytes(c, file.data(), length);
    switch (r.status) {
        case decode_ok: break;
        case decode_unknown_format: fatal("unknown file-format\n");
        case decode_too_short:
            fatal("input file \"%s\" is too short for a %s (%zu of %zu bytes)\n", name.c_str(),
                  format_name(r.format), r.have, r.need);
        case decode_stream_ends:
            fatal("packed data of input file \"%s\" ends early (%zu of %zu bytes unpacked)\n", name.c_str(),
                  r.have, r.need);
    }
}

}  // namespace kolvane
