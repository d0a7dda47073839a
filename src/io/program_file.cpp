// C64 program files: a two-byte load address, low byte first, followed by
// the memory image. .nuf files load at $2000, .mui files at $2100.
#include "io/picture_files.h"

namespace kolvane {

void write_output_file(Converter& c, const uint8_t* image, size_t length) {
    report(c, "Writing '%s'\n", c.output_name.c_str());
    const uint8_t load_address[2] = {0x00, static_cast<uint8_t>(c.settings.output_type == muifli ? 0x21 : 0x20)};
    write_complete_file(c, c.output_name, {{load_address, 2}, {image, length}});
}

}  // namespace kolvane
