// synthetic_nuf NAME: writes NAME, a .nuf file of pseudo-random picture data
// that uses every kind of switch the converter writes, anywhere it may write
// it (sprite colours, the four bug registers in switches 1..5, the eight
// re-arming writes in rows 62..82, and writes to unused VIC registers), and
// NAME_result.bmp, the picture the display model says it shows. The emulator
// check holds the emulated C64's screen against it, over all 320 columns.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/converter.h"
#include "displayer/nufli_displayer.h"
#include "displayer/nufli_displayer_layout.h"
#include "nufli/nufli.h"
#include "support/nuf_decoder.h"

namespace {

uint32_t seed = 12345;
int random_below(int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
}

bool write_bytes(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: synthetic_nuf NAME\n");
        return 2;
    }
    std::vector<uint8_t> image(kolvane::nufli_image_size, 0);
    auto at = [&](int address) -> uint8_t& { return image[static_cast<size_t>(address - 0x2000)]; };
    for (int a = 0x2000; a < 0x7a00; ++a) at(a) = static_cast<uint8_t>(random_below(256));

    // The sprite pointers of the memory map.
    for (int n = 0; n < 8; ++n) {
        const int p = 0x4000 + 0x400 * n + 0x3f8;
        at(p) = static_cast<uint8_t>(0xe0 + n);
        for (int j = 1; j <= 5; ++j) at(p + j) = static_cast<uint8_t>(16 * n + 9 + j);
        at(p + 6) = static_cast<uint8_t>(0xd0 + n);
        at(p + 7) = static_cast<uint8_t>(0xd8 + n);
    }
    for (int n = 0; n < 4; ++n) {
        const int p = 0x2000 + 0x400 * n + 0x3f8;
        at(p) = static_cast<uint8_t>(0xc8 + n);
        for (int j = 1; j <= 5; ++j) at(p + j) = static_cast<uint8_t>(0x83 + 16 * n + j);
        at(p + 6) = static_cast<uint8_t>(0x89 + 16 * n);
        at(p + 7) = static_cast<uint8_t>(0x80 + n);
    }

    // Switches: colours, bug registers (never switch 0), harmless writes to
    // $D023, $D024 and $D02F, and the eight sprite Y writes.
    const auto& column = kolvane::nufli_displayer::switch_columns;
    const int bug_high[4] = {0x50, 0x60, 0x70, 0xe0};
    const int unused_high[3] = {0x30, 0x40, 0xf0};
    for (int k = 0; k <= 100; ++k) {
        for (int j = 0; j < 6; ++j) {
            int v = random_below(16);
            const int kind = random_below(10);
            if (k > 0 && j > 0 && kind < 2) v = bug_high[random_below(4)] + random_below(16);
            if (k > 0 && kind == 2) v = unused_high[random_below(3)] + random_below(16);
            at(column[j] + k) = static_cast<uint8_t>(v);
        }
    }
    for (int i = 0; i < 8; ++i) at(column[random_below(6)] + 62 + (i * 21) / 8 + random_below(2)) = static_cast<uint8_t>(0x11 + 2 * i);
    namespace layout = kolvane::nufli_displayer;
    for (int a : {layout::bug_multi1, layout::bug_multi0, layout::bug_colour7, layout::bug_colour0}) at(a) = static_cast<uint8_t>(random_below(16));
    kolvane::copy_nufli_displayer(image.data());

    std::string nuf = {'\x00', '\x20'};
    nuf.append(reinterpret_cast<const char*>(image.data()), static_cast<size_t>(kolvane::nufli_file_length));
    const kolvane_test::NufDecoded shown = kolvane_test::decode_nuf(nuf);
    if (!shown.problem.empty()) {
        std::fprintf(stderr, "synthetic_nuf: %s\n", shown.problem.c_str());
        return 1;
    }

    // 320 x 200, 24 bits, bottom-up, pepto colours.
    std::string bmp = "BM";
    put32(bmp, 54 + 320 * 200 * 3);
    put32(bmp, 0);
    put32(bmp, 54);
    put32(bmp, 40);
    put32(bmp, 320);
    put32(bmp, 200);
    put32(bmp, 1 | 24 << 16);
    put32(bmp, 0);
    put32(bmp, 320 * 200 * 3);
    for (int i = 0; i < 4; ++i) put32(bmp, 0);
    for (int y = 199; y >= 0; --y) {
        for (int x = 0; x < 320; ++x) {
            const auto& rgb = kolvane::pepto.colour[shown.colour[static_cast<size_t>(y * 320 + x)]];
            bmp.push_back(static_cast<char>(rgb[2]));
            bmp.push_back(static_cast<char>(rgb[1]));
            bmp.push_back(static_cast<char>(rgb[0]));
        }
    }
    const std::string name = argv[1];
    if (!write_bytes(name, nuf) || !write_bytes(name + "_result.bmp", bmp)) {
        std::fprintf(stderr, "synthetic_nuf: cannot write %s\n", name.c_str());
        return 1;
    }
    return 0;
}
