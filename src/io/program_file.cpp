// C64 program files: a two-byte load address, low byte first, followed by
// the memory image. .nuf files load at $2000, .mui files at $2100.
#include "io/picture_files.h"

namespace kolvane {

void write_output_file(Converter& c, const uint8_t* image, size_t length) {
    report(c.settings, "Writing '%s'\n", c.names.output_name.c_str());
    std::FILE* f = open_output_file(c, c.names.output_name);
    const uint8_t load_address[2] = {0x00, static_cast<uint8_t>(c.settings.output_type == muifli ? 0x21 : 0x20)};
    write_output_bytes(f, c.names.output_name, load_address, 2);
    write_output_bytes(f, c.names.output_name, image, length);
    close_output_file(f, c.names.output_name);
}

}  // namespace kolvane
