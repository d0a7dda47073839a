// The reference decruncher: the same reading as the 6502 routine, in C++,
// for the tests and for the program builder's checks: whether the stream
// can be unpacked in place, and how long the 6502 routine takes, counted
// along its paths through src/pack/decrunch.asm.
#include "pack/crunch.h"

namespace kolvane {

namespace {

// Reads the stream from its last byte down, as the decruncher does.
struct StreamReader {
    const std::vector<uint8_t>& stream;
    size_t next;          // stream bytes not yet read: [0, next)
    unsigned buffer = 0;  // bits left, MSB first
    int bits_left = 0;
    bool damaged = false;
    long refills = 0;        // bytes taken into the bit buffer
    long bits_read = 0;
    int gamma_bits = 0;      // bits below the leading 1 of the last number

    uint8_t byte() {
        if (next == 0) {
            damaged = true;
            return 0;
        }
        return stream[--next];
    }
    int bit() {
        if (bits_left == 0) {
            buffer = byte();
            bits_left = 8;
            ++refills;
        }
        --bits_left;
        ++bits_read;
        return buffer >> bits_left & 1;
    }
    // At most 16 bits below the leading 1, as the 6502 routine keeps them.
    uint32_t gamma() {
        uint32_t n = 1;
        gamma_bits = 0;
        while (!bit()) {
            ++gamma_bits;
            n = n << 1 | static_cast<uint32_t>(bit());
            if (n > 0x1ffff || damaged) {
                damaged = true;
                return 1;
            }
        }
        return n;
    }
};

// Cycles of the decruncher's paths through src/pack/decrunch.asm: every bit
// read costs 8, every byte taken into the bit buffer 48 more, every two
// bytes copied 37 (a copy crosses a page on about every second byte) and
// every 256 copied at once 30 more; the rest by path, as named.
namespace cycles {
constexpr long bit = 8, refill = 48, per_two_bytes = 37, per_page = 30;
constexpr long start = 360;          // set-up, saving and restoring the zero page
constexpr long per_gamma_bit = 15;   // a bit below a number's leading 1
constexpr long gamma = 25;           // a whole number read by `gamma`
constexpr long gamma_more = 26;      // the rest, once its first bit was 0
constexpr long flag = 3;             // the branch after a token's flag bit
constexpr long single_literal = 56;
constexpr long literal_run = 75;     // beside its number
constexpr long short_high = 7;       // an offset high byte 0
constexpr long long_high = 10;       // beside its number
constexpr long low_byte = 45;
constexpr long length_two = 15;
constexpr long long_length = 11;     // beside its number
constexpr long match_copy = 63;      // copy_match and the jump back
}  // namespace cycles

}  // namespace

Decrunched decrunch(const std::vector<uint8_t>& stream, size_t size) {
    Decrunched out;
    std::vector<uint8_t> image(size);
    StreamReader in{stream, stream.size()};
    size_t written = 0;  // image bytes written, from the top: [size - written, size)
    size_t lead = 0;
    uint32_t offset = 1;
    auto put = [&](uint8_t v) {
        if (written == size) {
            in.damaged = true;
            return;
        }
        image[size - 1 - written++] = v;
        const size_t read = stream.size() - in.next;
        if (written > read && written - read > lead) lead = written - read;
    };
    auto copy_match = [&](uint32_t length) {
        for (uint32_t k = 0; k < length && !in.damaged; ++k) {
            if (offset > written) {
                in.damaged = true;
                return;
            }
            put(image[size - written - 1 + offset]);
        }
    };

    long t = cycles::start;
    auto number = [&](long path) {
        const uint32_t n = in.gamma();
        if (in.gamma_bits > 0) t += path + cycles::per_gamma_bit * in.gamma_bits;
        return n;
    };
    auto copy_cycles = [&](uint32_t n) { t += cycles::per_two_bytes * n / 2 + cycles::per_page * (n >> 8); };

    enum { literal_run, repeated_match, new_match } next = literal_run;
    for (;;) {
        if (next == literal_run) {
            const uint32_t n = number(cycles::gamma_more);
            t += n == 1 ? cycles::single_literal : cycles::literal_run;
            if (n > 1) copy_cycles(n);
            for (uint32_t k = 0; k < n && !in.damaged; ++k) put(in.byte());
            next = in.bit() ? new_match : repeated_match;
        } else {
            if (next == new_match) {
                const uint32_t high = number(cycles::gamma_more);
                if (high == 256) break;
                if (high > 256) in.damaged = true;
                t += (high == 1 ? cycles::short_high : cycles::long_high) + cycles::low_byte;
                offset = (high - 1) * 256 + in.byte() + 1;
                const uint32_t length = number(cycles::gamma_more) + 1;
                t += (length == 2 ? cycles::length_two : cycles::long_length) + cycles::match_copy;
                copy_cycles(length);
                copy_match(length);
            } else {
                const uint32_t length = in.gamma();
                t += cycles::gamma + cycles::per_gamma_bit * in.gamma_bits + cycles::match_copy;
                copy_cycles(length);
                copy_match(length);
            }
            next = in.bit() ? new_match : literal_run;
        }
        t += cycles::flag;
        if (in.damaged) return {};
    }
    if (written != size || in.next != 0) return {};
    out.image = std::move(image);
    out.lead = lead;
    out.cycles = t + cycles::bit * in.bits_read + cycles::refill * in.refills;
    return out;
}

}  // namespace kolvane
