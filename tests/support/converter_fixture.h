// Converters for unit tests: created with their defaults, filled from a
// command line as the program would be, and released at the end of a test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "core/converter.h"

namespace kolvane_test {

using ConverterPtr = std::unique_ptr<kolvane::Converter>;

inline ConverterPtr new_converter() { return ConverterPtr(kolvane::create_converter()); }

// The workers of the unit tests' steps: as many as a conversion has by
// default, shared by all tests of the process.
inline kolvane::WorkerPool& test_workers() {
    static kolvane::WorkerPool pool;
    static const bool started = (pool.start(kolvane::automatic_worker_count()), true);
    (void)started;
    return pool;
}

// A converter whose settings come from the arguments (without the program
// name), exactly as parse_command_line reads them.
inline ConverterPtr converter_from_args(const std::vector<std::string>& args) {
    ConverterPtr c = new_converter();
    std::vector<std::string> copy = args;
    std::string program = "kolvane";
    std::vector<char*> argv{program.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    kolvane::parse_command_line(*c, static_cast<int>(argv.size()) - 1, argv.data());
    return c;
}

// The pixel (x, y) of a picture as R, G, B.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline Rgb pixel(const kolvane::RgbPicture& p, int x, int y) {
    const uint8_t* q = p.bytes + y * kolvane::picture_row_bytes + x * 3;
    return {q[0], q[1], q[2]};
}

inline void set_pixel(kolvane::RgbPicture& p, int x, int y, Rgb v) {
    uint8_t* q = p.bytes + y * kolvane::picture_row_bytes + x * 3;
    q[0] = static_cast<uint8_t>(v.r);
    q[1] = static_cast<uint8_t>(v.g);
    q[2] = static_cast<uint8_t>(v.b);
}

inline void fill_picture(kolvane::RgbPicture& p, Rgb v) {
    for (int y = 0; y < kolvane::picture_height; ++y)
        for (int x = 0; x < kolvane::picture_width; ++x) set_pixel(p, x, y, v);
}

inline Rgb palette_colour(const kolvane::Palette& p, int i) {
    return {p.colour[i][0], p.colour[i][1], p.colour[i][2]};
}

}  // namespace kolvane_test
