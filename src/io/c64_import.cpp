// Import of IFLI and DRL pictures in place of a BMP: the file is read once,
// decoded and rendered into the source picture in the destination palette.
#include <cstdio>
#include <memory>
#include <vector>

#include "io/c64_import.h"
#include "io/input_file.h"
#include "io/picture_files.h"

namespace kolvane {

namespace {

// The return after the switch covers a value outside the enumeration.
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

// The source picture and input size change only after a successful decode; on failure the result
// goes back to the caller, with the figures for its message.
DecodeResult import_c64_bytes(Converter& c, const uint8_t* file, size_t length) {
    // On the heap, as the image memory alone takes 33792 bytes.
    auto image = std::make_unique<C64Image>();
    const DecodeResult r = decode_c64_picture(c.settings.input_type, file, length, *image);
    if (r.status != decode_ok) return r;
    render_c64_picture(*image, c.settings.dest_palette, c.settings.import_mode, c.pictures.source_picture);
    c.pictures.input_width = picture_width;
    c.pictures.input_height = picture_height;
    return r;
}

void import_c64_picture(Converter& c, const std::string& name) {
    // One byte beyond the limit tells a file that goes on from one that
    // ends there.
    InputFile in;
    open_input_file(in, name, c64_file_limit + 1);
    // Asks for everything up to the limit at once, because the decoder checks the total length
    // against the format's smallest and largest file.
    const size_t length = fill_input(in, in.limit);
    if (length == 0) fatal("error while reading input file \"%s\"\n", name.c_str());

    const DecodeResult r = import_c64_bytes(c, in.bytes.data(), length);
    // The failure cases have no break: they rely on fatal not returning.
    switch (r.status) {
        case decode_ok: break;
        // No format is named, since r.format is just a filler when neither magic was found.
        case decode_unknown_format: fatal("unknown file-format\n");
        case decode_too_short:
            fatal("input file \"%s\" is too short for a %s (%zu of %zu bytes)\n", name.c_str(),
                  format_name(r.format), r.have, r.need);
        // Here the figures count unpacked bytes, not file bytes: how many the stream produced out
        // of the 33792 of the image.
        case decode_stream_ends:
            fatal("packed data of input file \"%s\" ends early (%zu of %zu bytes unpacked)\n", name.c_str(),
                  r.have, r.need);
        case decode_too_long:
            // Reading stops at 64001 bytes, so beyond 64000 the true length is unknown and only a
            // lower bound is printed. A Gunpaint file of 50000 bytes gets its exact size, against
            // at most 49154.
            if (r.have > c64_file_limit)
                fatal("input file \"%s\" is too long for a %s (more than %zu bytes, at most %zu)\n", name.c_str(),
                      format_name(r.format), c64_file_limit, r.need);
            fatal("input file \"%s\" is too long for a %s (%zu bytes, at most %zu)\n", name.c_str(),
                  format_name(r.format), r.have, r.need);
        // In this case have and need carry load addresses rather than sizes, hence the hexadecimal
        // output; a DRL file must load at $5800.
        case decode_wrong_address:
            fatal("input file \"%s\" is not a %s: it loads at $%04zX, not at $%04zX\n", name.c_str(),
                  format_name(r.format), r.have, r.need);
    }
}

}  // namespace kolvane
