// The reference decruncher: the same reading as the 6502 routine, in C++,
// for the tests and for the program builder's checks: whether the stream
// can be unpacked in place, and how long the 6502 routine takes, counted
// along its paths through src/pack/decrunch.asm.
#include "pack/crunch.h"

#include "pack/offset_classes.h"

#include <array>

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
// read costs 8, every byte taken into the bit buffer 43 more, every byte
// copied 18 (and half a cycle more in whole pages, where every second load
// crosses a page); the rest by path, as named.
namespace cycles {
constexpr long bit = 8, refill = 43, per_byte = 18, per_page = 19;
constexpr long start = 84;           // screen off, set-up from the parameters, the end
constexpr long set_up_call = 12;     // a plain form with offset classes: its set-up called
constexpr long gamma = 25;           // a number read by `gamma`, beside its bits
constexpr long per_gamma_bit = 15;   // a bit below a number's leading 1
constexpr long copy = 50;            // a copy of 1..255 bytes, beside its bytes
constexpr long copy_pages = 14;      // a copy of whole pages, beside them
constexpr long plain_run = 28;       // the stream pointer handed to the copy
constexpr long run_mode = 8;         // a coded form's test of the run's page (7 if coded)
constexpr long coded_run = 23;       // a coded run of 1..255 literals, beside them
constexpr long coded_pages = 11;     // a coded run of whole pages, beside them
constexpr long coded_page = 24;      // each page of a coded run
constexpr long coded_to_plain = 10;  // its first page below the coded pages, where it goes on plain
constexpr long coded_literal = 38;   // beside 7 per bit below the shortest length
constexpr long per_raw_bit = 7;      //   and 11 per bit from it on but the last
constexpr long per_code_bit = 11;
constexpr long after_literals = 2;   // the branch after the flag (3 for a new match)
constexpr long after_match = 5;      // (3 for a new match)
constexpr long repeated = 23;        // the branch to `match` and its sum
constexpr long gamma_new_match = 77; // its offset, the length's +1, the sum
constexpr long gamma_end = 6;
// With offset classes:
constexpr long new_match = 74;       // its class, base, the length's +1, the sum
constexpr long long_offset = 53;     // a class of 8 bits or more: its byte
constexpr long short_offset = 14;    // a class below 8 bits
constexpr long no_offset_bits = 13;  // `offset_bits` taking no bit
constexpr long offset_bits = 11;     //   or n bits (7 per bit beside them)
constexpr long per_offset_bit = 7;
constexpr long end = 61;             // the end's new match up to `finished`, beside its offset
// The code table: its lengths read (beside their numbers), 15 passes over
// them, and each literal placed.
constexpr long length_up = 26, length_down = 30;
constexpr long table = 58132, per_table_literal = 8;
}  // namespace cycles

long copy_cycles(uint32_t n) {
    long t = (n & 255) ? cycles::copy - 1 + cycles::per_byte * (n & 255) : cycles::copy_pages;
    const long pages = n >> 8;
    return t + pages * (cycles::per_page + 256 * cycles::per_byte + 128 - 1);
}

// The decruncher's literal table: per code length the number of codes.
struct CodeTable {
    std::array<int, max_code_length + 1> count{};
    std::array<int, max_code_length + 1> base{};
    std::array<uint8_t, 256> symbols{};
    int size = 0;
};

CodeTable code_table(const LiteralCode& code) {
    CodeTable table;
    for (int l = 1; l <= max_code_length; ++l) {
        table.base[l] = table.size;
        for (int v = 0; v < 256; ++v)
            if (code.length[v] == l) table.symbols[static_cast<size_t>(table.size++)] = static_cast<uint8_t>(v);
        table.count[l] = table.size - table.base[l];
    }
    return table;
}

}  // namespace

Decrunched decrunch(const std::vector<uint8_t>& stream, size_t size, size_t coded_top, bool offset_classes) {
    const bool coded_literals = coded_top > 0;
    Decrunched out;
    std::vector<uint8_t> image(size);
    StreamReader in{stream, stream.size()};
    long t = cycles::start;
    // The offset classes: their bits, bases' low and high bytes, at rising
    // addresses on top, read from the top down.
    std::array<uint8_t, 3 * offset_class_count> class_table{};
    if (offset_classes) {
        if (in.next < class_table.size()) return {};
        for (int j = 3 * offset_class_count - 1; j >= 0; --j) class_table[static_cast<size_t>(j)] = in.byte();
        if (!coded_literals) t += cycles::set_up_call;
    }
    CodeTable table;
    int shortest = 1;  // code length
    if (coded_literals) {
        LiteralCode code;
        int before = 0;
        for (int v = 0; v < 256 && !in.damaged; ++v) {
            const uint32_t n = in.gamma();
            t += cycles::gamma + cycles::per_gamma_bit * in.gamma_bits + (n & 1 ? cycles::length_up : cycles::length_down);
            before += n & 1 ? static_cast<int>(n / 2) : -static_cast<int>(n / 2);
            if (before < 0 || before > max_code_length) return {};
            code.length[static_cast<size_t>(v)] = static_cast<uint8_t>(before);
        }
        if (in.damaged) return {};
        table = code_table(code);
        shortest = 1;
        while (shortest < max_code_length && table.count[static_cast<size_t>(shortest)] == 0) ++shortest;
        // The 6502 routine cannot walk past a length without codes below
        // the longest one.
        int longest = max_code_length;
        while (longest > shortest && table.count[static_cast<size_t>(longest)] == 0) --longest;
        for (int l = shortest; l <= longest; ++l)
            if (table.count[static_cast<size_t>(l)] == 0) return {};
        t += cycles::table + cycles::per_table_literal * table.size;
    }
    out.shortest_code = shortest;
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
    // As the 6502 routine walks its code table; a code it does not know
    // runs past the longest length.
    auto literal = [&]() -> uint8_t {
        int v = 0;
        for (int l = 1; l <= max_code_length; ++l) {
            v = v << 1 | in.bit();
            if (v < table.count[static_cast<size_t>(l)]) {
                t += cycles::coded_literal + cycles::per_raw_bit * (shortest - 1) +
                     cycles::per_code_bit * (l - shortest);
                return table.symbols[static_cast<size_t>(table.base[static_cast<size_t>(l)] + v)];
            }
            v -= table.count[static_cast<size_t>(l)];
        }
        in.damaged = true;
        return 0;
    };
    auto number = [&]() {
        const uint32_t n = in.gamma();
        t += cycles::gamma + cycles::per_gamma_bit * in.gamma_bits;
        return n;
    };

    enum { literal_run, repeated_match, new_match } next = literal_run;
    for (;;) {
        if (next == literal_run) {
            const uint32_t n = number();
            if (coded_literals) t += cycles::run_mode;
            if (written < coded_top) {
                // A part of a page, then whole pages, each coded if it
                // starts in the coded part; the first that does not and
                // all after it plain.
                t += (n & 255) ? cycles::coded_run : cycles::coded_pages;
                uint32_t k = 0;
                for (; k < (n & 255) && !in.damaged; ++k) put(literal());
                while (k < n && !in.damaged) {
                    if (written < coded_top) {
                        t += cycles::coded_page;
                        for (const uint32_t page_end = k + 256; k < page_end && !in.damaged; ++k) put(literal());
                    } else {
                        t += cycles::coded_to_plain + cycles::plain_run + copy_cycles(n - k);
                        for (; k < n && !in.damaged; ++k) put(in.byte());
                    }
                }
            } else {
                t += cycles::plain_run + copy_cycles(n);
                for (uint32_t k = 0; k < n && !in.damaged; ++k) put(in.byte());
            }
            next = in.bit() ? new_match : repeated_match;
            t += cycles::after_literals + (next == new_match ? 1 : 0);
        } else {
            if (next == new_match && !offset_classes) {
                const uint32_t high = number();
                if (high == 256) {
                    t += cycles::gamma_end;
                    break;
                }
                if (high > 256) in.damaged = true;
                offset = (high - 1) * 256 + in.byte() + 1;
                const uint32_t length = number() + 1;
                t += cycles::gamma_new_match + ((length & 255) == 0 ? 4 : 0) + copy_cycles(length);
                copy_match(length);
            } else if (next == new_match) {
                uint32_t c = 0;
                for (int k = 0; k < offset_class_bits; ++k) c = c << 1 | static_cast<uint32_t>(in.bit());
                const int extra = class_table[c];
                if (extra > 15) in.damaged = true;
                uint32_t v = 0;
                const int one_by_one = extra >= 8 ? extra - 8 : extra;
                for (int k = 0; k < one_by_one; ++k) v = v << 1 | static_cast<uint32_t>(in.bit());
                if (extra >= 8) v = v << 8 | in.byte();
                const long offset_time =
                    (extra >= 8 ? cycles::long_offset : cycles::short_offset) +
                    (one_by_one == 0 ? cycles::no_offset_bits : cycles::offset_bits + cycles::per_offset_bit * one_by_one);
                // 16 bits, as the 6502 routine adds them.
                offset = ((v + class_table[offset_class_count + c] + 256u * class_table[2 * offset_class_count + c]) & 0xffff) + 1;
                const uint32_t length = number() + 1;
                if (length == 65536) {
                    t += cycles::end + offset_time;
                    break;
                }
                t += cycles::new_match + offset_time + ((length & 255) == 0 ? 6 : 0) + copy_cycles(length);
                copy_match(length);
            } else {
                const uint32_t length = number();
                t += cycles::repeated + copy_cycles(length);
                copy_match(length);
            }
            next = in.bit() ? new_match : literal_run;
            t += next == new_match ? cycles::after_match - 2 : cycles::after_match;
        }
        if (in.damaged) return {};
    }
    if (written != size || in.next != 0) return {};
    out.image = std::move(image);
    out.lead = lead;
    out.cycles = t + cycles::bit * in.bits_read + cycles::refill * in.refills;
    return out;
}

}  // namespace kolvane
