#include "support/synthetic_mui.h"

#include <cstdlib>

#include "displayer/muifli_displayer.h"

namespace kolvane_test {

namespace {

struct Random {
    uint32_t seed;
    int below(int n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    }
};

constexpr int colour_table[6] = {0x2400, 0x2480, 0x2800, 0x2880, 0x2c00, 0x2c80};

// The C64's memory once the displayer has moved frame 1's top back: frame
// f's map at $8000 f.
struct Memory {
    std::vector<uint8_t> byte = std::vector<uint8_t>(65536, 0);
    uint8_t& at(int address) { return byte[static_cast<size_t>(address)]; }
};

// Sprite colours of one frame whose strips 0..4 repeat the previous record
// in exactly `slots` places of records 62..82 (more when slots is 7), and
// nowhere else in records 61..82; the re-arm slots found in them, filled in
// order of strip, then record.
void sprite_colours(Random& rnd, Memory& m, int base, int slots) {
    int colour[101][6];
    for (int r = 0; r <= 100; ++r)
        for (int s = 0; s < 6; ++s) {
            colour[r][s] = rnd.below(16);
            if (s < 5 && r >= 61 && r <= 82 && r > 0)
                while (colour[r][s] == colour[r - 1][s]) colour[r][s] = rnd.below(16);
        }
    const int equal = slots == 7 ? 12 : slots;
    for (int made = 0; made < equal;) {
        const int s = rnd.below(5), r = 62 + rnd.below(21);
        if (colour[r][s] == colour[r - 1][s] || (r < 82 && colour[r + 1][s] == colour[r][s])) continue;
        // r's colour becomes r - 1's; r + 1 must still differ from it
        if (r < 82 && colour[r + 1][s] == colour[r - 1][s]) continue;
        colour[r][s] = colour[r - 1][s];
        ++made;
    }
    for (int r = 0; r <= 100; ++r)
        for (int s = 0; s < 6; ++s) m.at(base + colour_table[s] + r) = static_cast<uint8_t>(colour[r][s]);
    int e = 0;
    for (int k = 0; k < 5; ++k)
        for (int r = 62; r <= 82; ++r)
            if (colour[r][k] == colour[r - 1][k] && e <= 6) {
                m.at(base + 0x4fe0 + e) = static_cast<uint8_t>(r);
                m.at(base + 0x4fe8 + e) = static_cast<uint8_t>(6 + 5 * k);
                ++e;
            }
    if (e != slots) std::abort();  // the colours above make exactly `slots`
}

int screen_of_pair(int p) {
    if (p < 64) return 0x4000 + 0x400 * (7 - p % 8);
    if (p < 84) return 0x2000 + 0x400 * (p % 4);
    return 0x2000 + 0x400 * ((p + 1) % 4);
}

void fill_frame(Random& rnd, Memory& m, int base, int slots, int bug_colour) {
    // Screens (bug blocks as the converter writes them), bitmaps, sprite
    // blocks and the other bytes of the map: random.
    for (int a = 0x2100; a < 0x8000; ++a) m.at(base + a) = static_cast<uint8_t>(rnd.below(256));
    for (int p = 0; p < 100; ++p)
        for (int c = 0; c < 3; ++c) m.at(base + screen_of_pair(p) + 40 * (p >> 2) + c) = static_cast<uint8_t>(0xf0 + bug_colour);
    for (int r = 0; r <= 100; ++r) m.at(base + 0x3300 + r) = 0;  // single-colour sprites
    for (int a = 0x4fe0; a < 0x4ff0; ++a) m.at(base + a) = 0;
    sprite_colours(rnd, m, base, slots);
    for (int n = 0; n < 8; ++n) {
        const int p = base + 0x4000 + 0x400 * n + 0x3f8;
        m.at(p) = 0xd8;
        for (int s = 0; s < 5; ++s) m.at(p + 1 + s) = static_cast<uint8_t>(0x0a + 16 * n + s);
        m.at(p + 6) = static_cast<uint8_t>(0xd0 + n);
        m.at(p + 7) = 0;
    }
    for (int n = 0; n < 4; ++n) {
        const int p = base + 0x2000 + 0x400 * n + 0x3f8;
        m.at(p) = 0xfd;
        for (int s = 0; s < 6; ++s) m.at(p + 1 + s) = static_cast<uint8_t>(0x84 + 16 * n + s);
        m.at(p + 7) = 0;
    }
    for (int i = 0; i < 64; ++i) {
        m.at(base + 0x3f40 + i) = 0xff;
        m.at(base + 0x7600 + i) = 0xff;
        m.at(base + 0x3f80 + i) = 0;  // the block below the picture
    }
    for (int i = 0; i < 8; ++i) m.at(base + 0x3ff8 + i) = i < 7 ? 0xfe : 0;
}

}  // namespace

SyntheticMui make_synthetic_mui(int slots0, int slots1, uint32_t seed) {
    Random rnd{seed};
    SyntheticMui mui;
    mui.bug_colour = rnd.below(16);
    Memory m;
    fill_frame(rnd, m, 0x0000, slots0, mui.bug_colour);
    fill_frame(rnd, m, 0x8000, slots1, mui.bug_colour);
    mui.memory = m.byte;

    // The file: $2100..$CCFF, frame 1's $CD00..$F6FF moved to $7700..$A0FF,
    // the displayer with bug_colour in its register table.
    std::vector<uint8_t> image(65536, 0);
    for (int a = 0x2100; a < 0x10000; ++a) image[static_cast<size_t>(a - 0x2100)] = m.at(a);
    for (int i = 0; i < 0x2a00; ++i) image[static_cast<size_t>(0x5600 + i)] = image[static_cast<size_t>(0xac00 + i)];
    kolvane::copy_muifli_displayer(image.data());
    kolvane::write_muifli_bug_colour(image.data(), mui.bug_colour);
    mui.file = {'\x00', '\x21'};
    mui.file.append(reinterpret_cast<const char*>(image.data()), 44032);
    return mui;
}

}  // namespace kolvane_test
