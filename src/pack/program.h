// Self-starting picture programs: a C64 program file that loads at $0801,
// starts with RUN, unpacks a memory image into its place and jumps to the
// image's displayer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kolvane {

class WorkerPool;

struct PictureProgram {
    std::vector<uint8_t> file;  // load address $0801, then the program
    std::string problem;        // empty, or why the image cannot be packed
    size_t coded_top = 0;       // for a coded stream, as for crunch (pack/crunch.h)
    // The packed stream, the file's last bytes; with offset classes but
    // its top 48 bytes, which lie in the decruncher's bytes.
    std::vector<uint8_t> stream;
    bool offset_classes = false;  // the stream's offsets in classes (pack/crunch.h)
};

// The program file for `size` bytes of C64 memory from `load_address`
// (the image of a .nuf or .mui file without its load address), whose
// displayer starts at `entry`. Built in memory, so that other front ends
// can offer it too.
// `workers` (if any) make several trial packings at once; the program is
// the same for any number of them.
PictureProgram build_picture_program(const uint8_t* image, size_t size, int load_address, int entry,
                                     WorkerPool* workers = nullptr);

}  // namespace kolvane
