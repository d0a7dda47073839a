// kolvane's own LZ cruncher for C64 memory images, and the stream format
// that the 6502 decruncher (src/pack/decrunch.asm) unpacks.
//
// The stream is read backwards: the decruncher starts at its last byte and
// writes the image from its last byte down to its first, so that a packed
// picture loaded below its place can be unpacked where it stands (see
// pack/program.cpp). Described here in the order the decruncher reads it,
// "next byte" meaning the byte below:
//
//   bits    come MSB first from a bit buffer, which takes the next byte of
//           the stream whenever it runs empty; bytes (literals, offset low
//           bytes) are taken from the same stream directly.
//   gamma   a number n >= 1: the bits of n below its leading 1, each after a
//           0 bit, then a 1 bit (1 -> "1", 2 -> "001", 3 -> "011", ...).
//   classes (streams with offset classes only) the top 48 bytes, read
//           first: at rising addresses the 16 classes' bits, their bases'
//           low bytes, their bases' high bytes (pack/offset_classes.h);
//           the program builder puts them into the decruncher's own bytes
//   codes   (coded streams only) then the code lengths of the byte values
//           0 to 255 (0 for a value without a code), each as gamma(n) of
//           its change d from the one before (0 before value 0): n = 2d + 1
//           for d >= 0, -2d for d < 0. The codes are canonical: by length,
//           then by value, each the next number of its length (see
//           canonical_codes).
//   tokens  the first token is a literal run without a flag bit:
//             literal run   gamma(n), then n literal bytes; in a coded
//                           stream, when the run starts in the image's
//                           coded top part (a page and all above it),
//                           literal codes from the bit buffer: the run
//                           taken as n mod 256 literals, then whole
//                           pages of 256, each coded while it starts in
//                           the coded part, plain bytes from the first
//                           that does not on
//           after a literal run, a bit: 0 = repeated match, 1 = new match
//             repeated match  gamma(length), the offset of the last match
//           after a match, a bit: 0 = literal run, 1 = new match
//             new match     gamma(high + 1), then the low byte, offset =
//                           high * 256 + low + 1; then gamma(length - 1);
//                           gamma(high + 1) = 256 ends the stream.
//                           With offset classes: the class c in four
//                           bits, then its bits b: below 8, b bits v;
//                           else b - 8 bits and a byte, v = bits * 256 +
//                           byte; offset = base(c) + v + 1 (in 16 bits);
//                           then gamma(length - 1); length 65536 ends the
//                           stream
//   offset  the distance from the byte being written to the byte copied, in
//           the direction already written (upwards in the C64): 1 repeats
//           the byte just written. The first match offset is 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/literal_code.h"

namespace kolvane {

// The packed stream of `size` bytes (at least 1), in C64 memory order: the
// decruncher reads it from its last byte to its first. `token_bits` is
// counted against every token beside its bits: above 0 the parse takes
// fewer, longer tokens, a slightly longer stream that unpacks faster.
// `coded_top` above 0 gives a coded stream, its code made for the picture:
// the literal runs that start within the image's top `coded_top` bytes
// come as codes, the others as plain bytes. `offset_classes`: offsets in
// classes fitted to the picture. Empty if it cannot be made.
std::vector<uint8_t> crunch(const uint8_t* data, size_t size, int token_bits = 0, size_t coded_top = 0,
                            bool offset_classes = false);

// The matches of every position of an image, as the decruncher sees it
// (from its top down): the same for all its streams, so that a builder
// trying several finds them once. Those at position i are all[start[i]]
// up to all[start[i + 1]], by growing length, each with the smallest
// offset that reaches it.
struct MatchCandidate {
    uint32_t offset;
    uint32_t length;
};
struct MatchTable {
    std::vector<uint32_t> start;
    std::vector<MatchCandidate> all;
};
MatchTable find_matches(const uint8_t* data, size_t size);

// crunch, with the image's matches found before.
std::vector<uint8_t> crunch(const uint8_t* data, size_t size, const MatchTable& matches, int token_bits,
                            size_t coded_top, bool offset_classes);

// What the reference decruncher gives: the image, empty when the stream is
// damaged or does not give exactly the size asked for; and how far its
// writes come towards stream bytes not yet read: the largest excess, over
// the whole run, of image bytes written over stream bytes read. Unpacking
// in place (both read and written downwards) is safe when the stream's top
// byte lies at least `lead` bytes below the image's top (see
// pack/program.cpp).
struct Decrunched {
    std::vector<uint8_t> image;
    size_t lead = 0;
    long cycles = 0;  // the 6502 routine's time, counted along its paths
    int shortest_code = 1;  // of a coded stream: its shortest code length
};

// Unpacks a stream into `size` bytes, the reference for the 6502 routine;
// `coded_top` and `offset_classes` as for crunch.
Decrunched decrunch(const std::vector<uint8_t>& stream, size_t size, size_t coded_top = 0, bool offset_classes = false);

}  // namespace kolvane
