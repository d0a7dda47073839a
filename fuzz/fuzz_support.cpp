/*
 * Runs a reader on fuzz input: the bytes go into a scratch file, the reader gets its name, and the
 * outcome is collected in a RunResult. The converter and the scratch file are made on first use
 * and kept, so fresh_converter puts back the settings, the source picture and its size before each
 * run. While the reader runs, the fopen and fclose wrappers keep a table of its open streams, and
 * those left over are closed afterwards. The refusal text and the warning count arrive through two
 * globals, which are cleared before the reader starts. last_converter needs an earlier run, since
 * it dereferences the shared pointer.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kolvane_fuzz {

std::string fatal_message;
long warning_count = 0;

namespace {

kolvane::Converter* converter = nullptr;
std::string scratch_name;
int scratch_fd = -1;

// Streams the reader has open. fatal() in the product ends the process, so
// the readers do not close their file before it; here the harness does.
// Only the reader's own streams are tracked, not those of libFuzzer.
constexpr int max_open = 16;
// A null slot is free; static storage starts them all as null.
std::FILE* open_streams[max_open];
bool tracking = false;

void set_up_scratch_file() {
    const char* base = std::getenv("TMPDIR");
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (base && *base ? base : "/tmp");
    std::string name = dir + "/kolvane-fuzz-XXXXXX";
    // mkstemp writes the final name over the X characters in place, so scratch_name is copied only
    // after it.
    scratch_fd = mkstemp(name.data());
    if (scratch_fd < 0) invariant_failed("cannot create the scratch file");
    scratch_name = name;
}

void close_left_over_streams() {
    for (std::FILE*& f : open_streams) {
        if (f != nullptr) {
            std::FILE* left = f;
            f = nullptr;
            std::fclose(left);
        }
    }
}

}  // namespace

void invariant_failed(const char* what) {
    std::fprintf(stderr, "kolvane fuzz: invariant failed: %s\n", what);
    std::abort();
}

kolvane::Converter& fresh_converter(kolvane::InputType type, kolvane::ImportMode mode,
                                    const kolvane::Palette* palette) {
    if (converter == nullptr) {
        converter = kolvane::create_converter();
        set_up_scratch_file();
    }
    kolvane::Converter& c = *converter;
    kolvane::set_default_settings(c.settings);
    c.settings.input_type = type;
    c.settings.import_mode = mode;
    if (palette != nullptr) c.settings.dest_palette = *palette;
    c.settings.quiet = 1;
    c.settings.prepare_colours = 1;
    kolvane::resolve_settings(c.settings);
    // Without this, pixels of an earlier, larger picture would fail the check for black outside
    // the current one.
    std::memset(c.pictures.source_picture.bytes, 0, sizeof c.pictures.source_picture.bytes);
    c.pictures.input_width = c.pictures.input_height = c.pictures.input_bytes_per_pixel = 0;
    c.names.input_name = scratch_name;
    return c;
}

void check_placed_picture(const kolvane::Converter& c, int64_t width, int64_t height) {
    if (width < 0 || width > 320 || height < 0 || height > 200) invariant_failed("an oversized picture was accepted");
    if (c.pictures.input_width != width || c.pictures.input_height != height || c.pictures.input_bytes_per_pixel != 3)
        invariant_failed("picture information does not match the file");
    for (int y = 0; y < 200; ++y) {
        const uint8_t* row = c.pictures.source_picture.bytes + y * kolvane::picture_row_bytes;
        // For a 100 x 50 picture, rows 0 to 49 are checked from byte 300 and the rows below from
        // byte 0.
        int from = y < height ? static_cast<int>(width) * 3 : 0;
        for (int i = from; i < kolvane::picture_row_bytes; ++i)
            if (row[i] != 0) invariant_failed("a pixel outside the picture was written");
    }
}

RunResult run_reader(Reader reader, kolvane::InputType type, const uint8_t* data, size_t size,
                     kolvane::ImportMode mode, const kolvane::Palette* palette) {
    kolvane::Converter& c = fresh_converter(type, mode, palette);
    // Truncating first removes the tail of a longer earlier input. pwrite at offset 0 leaves the
    // descriptor's position out of it, and an empty input just leaves an empty file.
    if (ftruncate(scratch_fd, 0) != 0 ||
        (size != 0 && pwrite(scratch_fd, data, size, 0) != static_cast<ssize_t>(size)))
        invariant_failed("cannot write the scratch file");

    fatal_message.clear();
    warning_count = 0;
    RunResult r{false, {}, 0};
    tracking = true;
    try {
        reader(c, scratch_name);
    } catch (const Refused&) {
        r.refused = true;
        r.message = fatal_message;
    }
    tracking = false;
    close_left_over_streams();
    r.warnings = warning_count;
    return r;
}

const kolvane::Converter& last_converter() { return *converter; }

}  // namespace kolvane_fuzz

// The fuzz targets are linked with --wrap=fopen,--wrap=fclose, so that the
// harness knows which streams the reader opened.
extern "C" std::FILE* __real_fopen(const char* name, const char* mode);
extern "C" int __real_fclose(std::FILE* f);

extern "C" std::FILE* __wrap_fopen(const char* name, const char* mode) {
    std::FILE* f = __real_fopen(name, mode);
    if (f != nullptr && kolvane_fuzz::tracking) {
        for (std::FILE*& slot : kolvane_fuzz::open_streams) {
            if (slot == nullptr) {
                slot = f;
                return f;
            }
        }
        kolvane_fuzz::invariant_failed("a reader opened too many files");
    }
    return f;
}

extern "C" int __wrap_fclose(std::FILE* f) {
    // Done even when tracking is off: a stream that kept its slot would be closed a second time by
    // close_left_over_streams.
    for (std::FILE*& slot : kolvane_fuzz::open_streams)
        if (slot == f) slot = nullptr;
    return __real_fclose(f);
}
