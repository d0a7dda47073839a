// The offset classes of a stream (see pack/crunch.h): a match's offset
// comes as its class in four bits and then as many bits as the class has,
// above the class's base. The classes are fitted to the picture's matches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kolvane {

constexpr int offset_class_count = 16;
constexpr int offset_class_bits = 4;

struct OffsetClasses {
    // The bits of each class; its values follow those of the classes before.
    std::array<uint8_t, offset_class_count> bits{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};

// base[c]: the first offset - 1 of class c; base[16] lies above the last.
std::array<uint32_t, offset_class_count + 1> class_bases(const OffsetClasses& classes);

// The classes that say the offsets `count` times (count[o - 1] for offset
// o) in the fewest bits, in the order they rise: each class a range of
// 2^bits values, up to the largest offset that comes.
OffsetClasses fit_offset_classes(const std::vector<uint32_t>& count);

// The bits of offset o in the stream (class and extra bits), price[o] for
// o >= 1, or `unreachable` above the last class.
std::vector<int> offset_prices(const OffsetClasses& classes, size_t max_offset, int unreachable);

}  // namespace kolvane
