// C64 program files: a two-byte load address, low byte first, followed by
// the memory image. .nuf files load at $2000, .mui files at $2100. With
// --prg the same image also goes, packed, into a self-starting program.
#include <libgen.h>
#include <sys/stat.h>

#include <cstdio>

#include "io/picture_files.h"
#include "pack/program.h"

namespace kolvane {

namespace {

// Both displayers start at $3000, as after LOAD and SYS 12288.
constexpr int displayer_entry = 0x3000;

void write_file(const std::string& name, std::FILE* f, const uint8_t* head, size_t head_length,
                const uint8_t* data, size_t length) {
    write_output_bytes(f, name, head, head_length);
    write_output_bytes(f, name, data, length);
    close_output_file(f, name);
}

// True when two names lead to the same file: the same directory and last
// component (./a.prg and a.prg), or the same existing file.
bool same_place(const std::string& a, const std::string& b) {
    auto parts = [](const std::string& name) {
        std::string d = name, f = name;
        return std::string(dirname(d.data())) + "/" + basename(f.data());
    };
    if (parts(a) == parts(b)) return true;
    struct stat sa{}, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void write_output_file(Converter& c, const uint8_t* image, size_t length) {
    const FileNames& n = c.names;
    const int load_address = c.settings.output_type == muifli ? 0x2100 : 0x2000;
    const uint8_t load_bytes[2] = {0x00, static_cast<uint8_t>(load_address >> 8)};

    // The program is packed and its file opened before anything is
    // written, so that a picture that cannot be packed or a name that
    // cannot be written stops the conversion with no output at all.
    PictureProgram program;
    std::FILE* program_stream = nullptr;
    if (c.settings.write_program) {
        if (same_place(n.program_name, n.output_name))
            fatal("the program file \"%s\" would replace the output file; give another name with -o\n",
                  n.program_name.c_str());
        program = build_picture_program(image, length, load_address, displayer_entry);
        if (!program.problem.empty()) fatal("can't write \"%s\": %s\n", n.program_name.c_str(), program.problem.c_str());
        program_stream = open_output_file(c, n.program_name);
    }

    report(c.settings, "Writing '%s'\n", n.output_name.c_str());
    write_file(n.output_name, open_output_file(c, n.output_name), load_bytes, 2, image, length);
    if (program_stream) {
        report(c.settings, "Writing '%s'\n", n.program_name.c_str());
        write_file(n.program_name, program_stream, program.file.data(), 2, program.file.data() + 2,
                   program.file.size() - 2);
    }
}

}  // namespace kolvane
