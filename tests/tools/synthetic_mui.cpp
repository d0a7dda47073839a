// synthetic_mui NAME SLOTS0 SLOTS1 [SEED]: writes NAME, a .mui file of
// pseudo-random picture data whose frame f has exactly SLOTSf re-arm slots
// (0..7), and NAME_result.bmp, the picture the display model says the C64
// shows (as the test decoder reads the file): per pixel the average of its
// two frame colours in the pepto palette. The emulator check holds two consecutive emulated frames against
// it, over all 320 columns.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/converter.h"
#include "support/bmp_fixture.h"
#include "support/mui_decoder.h"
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

    const kolvane_test::MuiDecoded shown = kolvane_test::decode_mui(mui.file);
    if (!shown.problem.empty()) {
        std::fprintf(stderr, "synthetic_mui: %s\n", shown.problem.c_str());
        return 1;
    }
    std::string bmp(54, '\0');
    const uint32_t header[13] = {54 + 192000, 0, 54, 40, 320, 200, 1 | 24 << 16, 0, 192000, 0, 0, 0, 0};
    bmp[0] = 'B';
    bmp[1] = 'M';
    for (int i = 0; i < 13; ++i) kolvane_test::put_le(bmp, 2 + 4 * static_cast<size_t>(i), header[i], 4);
    bmp += kolvane_test::mui_average_pixels(shown, kolvane::pepto);
    const std::string name = argv[1];
    if (!write_bytes(name, mui.file) || !write_bytes(name + "_result.bmp", bmp)) {
        std::fprintf(stderr, "synthetic_mui: cannot write %s\n", name.c_str());
        return 1;
    }
    return 0;
}
