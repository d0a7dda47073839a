// The entries of the web page's converter. The page's worker calls one of
// them once in a fresh instance, like the command line's process.
//
// kolvane_convert_pixels: a conversion, with the command line the page built
// from its controls (the input name being the name of the dropped file) and
// the picture that the browser decoded, as 8-bit R, G, B, A rows. The
// conversion is the command line's after its reading step; its files go to
// the in-memory file system, where the worker collects them. A failure ends
// in fatal, whose exit the worker reports with the message.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/command_line.h"
#include "core/converter.h"
#include "io/picture_files.h"
#include "pack/program.h"

extern "C" EMSCRIPTEN_KEEPALIVE int kolvane_convert_pixels(int argc, char** argv, const uint8_t* rgba,
                                                           int width, int height) {
    using namespace kolvane;
    std::set_new_handler([] { fatal("out of memory.\n"); });
    Converter* c = create_converter();
    parse_command_line(*c, argc, argv);
    if (c->settings.input_type != input_bmp) fatal("IFLI and DRL pictures are read by the command line only.\n");
    c->settings.threads = 1;
    WorkerPool workers;
    const TimeStamp start = begin_conversion(*c, workers);
    load_rgba_pixels(*c, rgba, width, height);
    convert_source_picture(*c, workers, start);
    return 0;
}

// The self-starting program that --prg writes beside a .nuf or .mui file,
// built from that file (its load address, then the memory image): the page
// builds it after the conversion, as packing takes longer than converting.
// Returns the program's bytes (malloc'ed) and their count in *size.
extern "C" EMSCRIPTEN_KEEPALIVE uint8_t* kolvane_picture_program(const uint8_t* file, int length, int* size) {
    using namespace kolvane;
    // Both displayers start at $3000, as after LOAD and SYS 12288.
    constexpr int displayer_entry = 0x3000;
    if (length < 3) fatal("no C64 picture file given\n");
    const int load_address = file[0] | file[1] << 8;
    const PictureProgram program =
        build_picture_program(file + 2, static_cast<size_t>(length - 2), load_address, displayer_entry);
    if (!program.problem.empty()) fatal("can't write the program file: %s\n", program.problem.c_str());
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(program.file.size()));
    if (bytes == nullptr) fatal("out of memory.\n");
    std::memcpy(bytes, program.file.data(), program.file.size());
    *size = static_cast<int>(program.file.size());
    return bytes;
}
