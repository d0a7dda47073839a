// The entry of the web page's converter. The page's worker calls it once in
// a fresh instance, like the command line's process: with the command line
// the page built from its controls (the input name being the name of the
// dropped file) and the picture that the browser decoded, as 8-bit R, G, B,
// A rows. The conversion is the command line's after its reading step; its
// files go to the in-memory file system, where the worker collects them. A
// failure ends in fatal, whose exit the worker reports with the message.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <new>

#include "app/command_line.h"
#include "core/converter.h"
#include "io/picture_files.h"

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
