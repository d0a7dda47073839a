// The reference decruncher: the same reading as the 6502 routine, in C++,
// for the tests and for the in-place check of the program builder.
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
        }
        --bits_left;
        return buffer >> bits_left & 1;
    }
    // At most 16 bits below the leading 1, as the 6502 routine keeps them.
    uint32_t gamma() {
        uint32_t n = 1;
        while (!bit()) {
            n = n << 1 | static_cast<uint32_t>(bit());
            if (n > 0x1ffff || damaged) {
                damaged = true;
                return 1;
            }
        }
        return n;
    }
};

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

    enum { literal_run, repeated_match, new_match } next = literal_run;
    for (;;) {
        if (next == literal_run) {
            const uint32_t n = in.gamma();
            for (uint32_t k = 0; k < n && !in.damaged; ++k) put(in.byte());
            next = in.bit() ? new_match : repeated_match;
        } else {
            if (next == new_match) {
                const uint32_t high = in.gamma();
                if (high == 256) break;
                if (high > 256) in.damaged = true;
                offset = (high - 1) * 256 + in.byte() + 1;
                copy_match(in.gamma() + 1);
            } else {
                copy_match(in.gamma());
            }
            next = in.bit() ? new_match : literal_run;
        }
        if (in.damaged) return {};
    }
    if (written != size || in.next != 0) return {};
    out.image = std::move(image);
    out.lead = lead;
    return out;
}

}  // namespace kolvane
