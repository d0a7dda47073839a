// Shared part of the fuzz targets: runs one of kolvane's readers on a
// buffer. The readers end a refused file through fatal(), which exits; the
// fuzz build links its own message routines instead (fuzz_messages.cpp),
// whose fatal() throws Refused back to the harness. The product code is
// linked unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/converter.h"

namespace kolvane_fuzz {

struct Refused {};

// What the last reader run did.
struct RunResult {
    bool refused;          // the reader called fatal()
    std::string message;   // fatal()'s text, without the prefix
    long warnings;         // warn() calls
};

// The reader under test, called with the converter and the file name.
using Reader = void (*)(kolvane::Converter&, const std::string&);

// Writes the bytes to the harness's scratch file, prepares a converter as
// the set-up of a conversion leaves it and runs the reader on the file.
// Files the reader left open because fatal() cut it short are closed.
RunResult run_reader(Reader reader, kolvane::InputType type, const uint8_t* data, size_t size,
                     kolvane::ImportMode mode = kolvane::rastered, const kolvane::Palette* palette = nullptr);

// A converter as the set-up of a conversion leaves it, for the readers that
// decode a buffer in memory and return their failure instead of calling
// fatal().
kolvane::Converter& fresh_converter(kolvane::InputType type, kolvane::ImportMode mode = kolvane::rastered,
                                    const kolvane::Palette* palette = nullptr);

// Checks what a reader left after reading a picture of width x height:
// the input size, 3 bytes per pixel, and black outside the picture.
void check_placed_picture(const kolvane::Converter& c, int64_t width, int64_t height);

// The converter of the last run, to check what the reader left in it.
const kolvane::Converter& last_converter();

// Stops the fuzzer with a report when an invariant of a reader fails.
[[noreturn]] void invariant_failed(const char* what);

}  // namespace kolvane_fuzz
