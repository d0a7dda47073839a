// synthetic_mui NAME SLOTS0 SLOTS1 [SEED]: writes NAME, a .mui file of
// pseudo-random picture data (both frames: bitmaps, screens, sprite data,
// sprite colours, bug_colour), whose sprite colour tables give frame f
// exactly SLOTSf re-arm slots (0..7; 7 with more equal neighbours than
// slots), and NAME_result.bmp, the picture the display model says the C64
// shows: per pixel the average of its two frame colours in the pepto
// palette. The emulator check holds two consecutive emulated frames against
// it, over all 320 columns.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/converter.h"
#include "displayer/muifli_displayer.h"
#include "support/bmp_fixture.h"

namespace {

uint32_t seed = 4711;
int random_below(int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
}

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
void sprite_colours(Memory& m, int base, int slots) {
    int colour[101][6];
    for (int r = 0; r <= 100; ++r)
        for (int s = 0; s < 6; ++s) {
            colour[r][s] = random_below(16);
            if (s < 5 && r >= 61 && r <= 82 && r > 0)
                while (colour[r][s] == colour[r - 1][s]) colour[r][s] = random_below(16);
        }
    const int equal = slots == 7 ? 12 : slots;
    for (int made = 0; made < equal;) {
        const int s = random_below(5), r = 62 + random_below(21);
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
    if (e != slots) {
        std::fprintf(stderr, "synthetic_mui: %d slots instead of %d\n", e, slots);
        std::exit(1);
    }
}

int screen_of_pair(int p) {
    if (p < 64) return 0x4000 + 0x400 * (7 - p % 8);
    if (p < 84) return 0x2000 + 0x400 * (p % 4);
    return 0x2000 + 0x400 * ((p + 1) % 4);
}

void fill_frame(Memory& m, int base, int slots, int bug_colour) {
    // Screens (bug blocks as the converter writes them), bitmaps, sprite
    // blocks and the other bytes of the map: random.
    for (int a = 0x2100; a < 0x8000; ++a) m.at(base + a) = static_cast<uint8_t>(random_below(256));
    for (int p = 0; p < 100; ++p)
        for (int c = 0; c < 3; ++c) m.at(base + screen_of_pair(p) + 40 * (p >> 2) + c) = static_cast<uint8_t>(0xf0 + bug_colour);
    for (int r = 0; r <= 100; ++r) m.at(base + 0x3300 + r) = 0;  // single-colour sprites
    for (int a = 0x4fe0; a < 0x4ff0; ++a) m.at(base + a) = 0;
    sprite_colours(m, base, slots);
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

// Row of the sprite data of line y in its block: 5 on line 0, 3 more after
// every even line, 63 restarting a run at 0.
int sprite_row(int y) {
    int a = 5;
    for (int line = 0; line < y; ++line) {
        if (line % 2 == 0) a += 3;
        if (a > 63) a -= 64;
        if (a == 63) a = 0;
    }
    return a;
}

// The colour frame f shows at (x, y), by the display model.
int shown(Memory& m, int f, int x, int y, int bug_colour) {
    const int base = 0x8000 * f;
    const int p = y >> 1, r = (y + 1) >> 1, c = x >> 3;
    const int screen = base + screen_of_pair(p);
    const int index = (y >> 3) * 320 + c * 8 + (y & 7);
    const int bitmap = index < 5120 ? base + 0x6000 + index : base + 0x3400 + index - 5120;
    if ((m.at(bitmap) >> (7 - (x & 7))) & 1) return c < 3 ? 15 : m.at(screen + 40 * (p >> 2) + c) >> 4;
    if (c < 3) return bug_colour;
    if (c < 39) {
        const int k = (x - 24) / 16, s = k / 3;
        const int bank = base + (p < 64 ? 0x4000 : 0);
        const int block = bank + 64 * m.at(screen + 0x3f8 + 1 + s);
        const uint8_t data = m.at(block + (sprite_row(y) + k % 3) % 64);
        if ((data >> (7 - (((x - 24) & 15) >> 1))) & 1) return m.at(base + colour_table[s] + r) & 15;
    }
    return m.at(screen + 40 * (p >> 2) + c) & 15;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: synthetic_mui NAME SLOTS0 SLOTS1 [SEED]\n");
        return 2;
    }
    const int slots[2] = {std::atoi(argv[2]), std::atoi(argv[3])};
    if (argc == 5) seed = static_cast<uint32_t>(std::atol(argv[4]));
    for (int s : slots)
        if (s < 0 || s > 7) {
            std::fprintf(stderr, "synthetic_mui: 0..7 slots\n");
            return 2;
        }
    const int bug_colour = random_below(16);
    Memory m;
    for (int f = 0; f < 2; ++f) fill_frame(m, 0x8000 * f, slots[f], bug_colour);

    // The file: $2100..$CCFF, frame 1's $CD00..$F6FF moved to $7700..$A0FF,
    // the displayer with bug_colour in its register table.
    std::vector<uint8_t> image(65536, 0);
    for (int a = 0x2100; a < 0x10000; ++a) image[static_cast<size_t>(a - 0x2100)] = m.at(a);
    for (int i = 0; i < 0x2a00; ++i) image[static_cast<size_t>(0x5600 + i)] = image[static_cast<size_t>(0xac00 + i)];
    kolvane::copy_muifli_displayer(image.data());
    kolvane::write_muifli_bug_colour(image.data(), bug_colour);
    std::string mui = {'\x00', '\x21'};
    mui.append(reinterpret_cast<const char*>(image.data()), 44032);

    kolvane_test::BmpLayout layout;
    layout.width = 320;
    layout.height = 200;
    layout.fill_byte = 0;
    const std::string bmp = kolvane_test::make_bmp(layout, [&](int x, int y, uint8_t& red, uint8_t& green, uint8_t& blue) {
        const auto& a = kolvane::pepto.colour[shown(m, 0, x, y, bug_colour)];
        const auto& b = kolvane::pepto.colour[shown(m, 1, x, y, bug_colour)];
        red = static_cast<uint8_t>((a[0] + b[0]) / 2);
        green = static_cast<uint8_t>((a[1] + b[1]) / 2);
        blue = static_cast<uint8_t>((a[2] + b[2]) / 2);
    });
    const std::string name = argv[1];
    if (!write_bytes(name, mui) || !write_bytes(name + "_result.bmp", bmp)) {
        std::fprintf(stderr, "synthetic_mui: cannot write %s\n", name.c_str());
        return 1;
    }
    return 0;
}
