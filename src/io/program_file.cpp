// C64 program files: a two-byte load address, low byte first, followed by
// the memory image. .nuf files load at $2000, .mui files at $2100. With
// --prg the same image also goes, packed, into a self-starting program.
#include "io/picture_files.h"
#include "pack/program.h"

namespace kolvane {

namespace {

// Both displayers start at $3000, as after LOAD and SYS 12288.
constexpr int displayer_entry = 0x3000;

}  // namespace

void write_output_file(Converter& c, WorkerPool& workers, const uint8_t* image, size_t length) {
    const FileNames& n = c.names;
    const int load_address = c.settings.output_type == muifli ? 0x2100 : 0x2000;
    const uint8_t load_bytes[2] = {0x00, static_cast<uint8_t>(load_address >> 8)};

    // The program is packed before anything is written, so that a picture
    // that cannot be packed stops the conversion with no output at all (the
    // names were checked before the conversion).
    PictureProgram program;
    if (c.settings.write_program) {
        program = build_picture_program(image, length, load_address, displayer_entry, &workers);
        if (!program.problem.empty()) fatal("can't write \"%s\": %s\n", n.program_name.c_str(), program.problem.c_str());
    }

    report(c.settings, "Writing '%s'\n", n.output_name.c_str());
    write_complete_file(c, n.output_name, {{load_bytes, 2}, {image, length}});
    if (c.settings.write_program) {
        report(c.settings, "Writing '%s'\n", n.program_name.c_str());
        write_complete_file(c, n.program_name, {{program.file.data(), program.file.size()}});
    }
}

}  // namespace kolvane
