// synthetic_mui NAME SLOTS0 SLOTS1 [SEED]: writes NAME, a .mui file of
// pseudo-random picture data whose frame f has exactly SLOTSf re-arm slots
// (0..7), and NAME_result.bmp, the picture the display model says the C64
// shows: per pixel the average of its two frame colours in the pepto
// palette. The emulator check holds two consecutive emulated frames against
// it, over all 320 columns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/converter.h"
#include "support/bmp_fixture.h"
#include "support/synthetic_mui.h"

namespace {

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
    const int slots0 = std::atoi(argv[2]), slots1 = std::atoi(argv[3]);
    if (slots0 < 0 || slots0 > 7 || slots1 < 0 || slots1 > 7) {
        std::fprintf(stderr, "synthetic_mui: 0..7 slots per frame\n");
        return 2;
    }
    const uint32_t seed = argc == 5 ? static_cast<uint32_t>(std::atol(argv[4])) : 4711u + 8u * static_cast<uint32_t>(slots0) + static_cast<uint32_t>(slots1);
    const kolvane_test::SyntheticMui mui = kolvane_test::make_synthetic_mui(slots0, slots1, seed);

    kolvane_test::BmpLayout layout;
    layout.width = 320;
    layout.height = 200;
    layout.fill_byte = 0;
    const std::string bmp = kolvane_test::make_bmp(layout, [&](int x, int y, uint8_t& red, uint8_t& green, uint8_t& blue) {
        const auto& a = kolvane::pepto.colour[synthetic_mui_colour(mui, 0, x, y)];
        const auto& b = kolvane::pepto.colour[synthetic_mui_colour(mui, 1, x, y)];
        red = static_cast<uint8_t>((a[0] + b[0]) / 2);
        green = static_cast<uint8_t>((a[1] + b[1]) / 2);
        blue = static_cast<uint8_t>((a[2] + b[2]) / 2);
    });
    const std::string name = argv[1];
    if (!write_bytes(name, mui.file) || !write_bytes(name + "_result.bmp", bmp)) {
        std::fprintf(stderr, "synthetic_mui: cannot write %s\n", name.c_str());
        return 1;
    }
    return 0;
}
