// The literal codes of coded streams (see pack/crunch.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kolvane {

// The decruncher walks a code a bit at a time through at most 15 lengths
// and counts the codes of each length in a byte.
constexpr int max_code_length = 15;

// Code lengths of the 256 byte values as literals, 0 for none.
struct LiteralCode {
    std::array<uint8_t, 256> length{};
};

// A prefix code for literals that come `counts` times: Huffman's, within
// max_code_length and fewer than 256 codes of one length, with codes of
// every length from the shortest to the longest (the decruncher's walk
// steps through each length with one subtraction, which a length without
// codes would end).
LiteralCode literal_code(const std::array<uint64_t, 256>& counts);

// The canonical codes of those lengths, the first bit the highest.
std::array<uint32_t, 256> canonical_codes(const LiteralCode& code);

}  // namespace kolvane
