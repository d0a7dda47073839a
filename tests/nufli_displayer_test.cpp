// The assembled displayer inside the .nuf memory image: its three regions,
// and the tables in them that the picture layout depends on.
#include <gtest/gtest.h>

#include <vector>

#include "displayer/nufli_displayer.h"
#include "displayer/nufli_displayer_bytes.h"
#include "nufli/nufli.h"

using namespace kolvane;

namespace {

constexpr int image_base = 0x2000;
constexpr uint8_t untouched = 0xa5;

struct Region {
    int address;
    int size;
    const uint8_t* bytes;
};

const Region regions[] = {
    {0x3000, 501, nufli_displayer_main},
    {0x3300, 214, nufli_displayer_data},
    {0x3fc0, 48, nufli_displayer_vic_table},
};

std::vector<uint8_t> image_with_displayer() {
    std::vector<uint8_t> image(nufli_image_size, untouched);
    copy_nufli_displayer(image.data());
    return image;
}

uint8_t at(const std::vector<uint8_t>& image, int address) { return image[static_cast<size_t>(address - image_base)]; }

TEST(NufliDisplayer, FillsExactlyItsThreeRegions) {
    EXPECT_EQ(nufli_displayer_main_address, 0x3000);
    EXPECT_EQ(nufli_displayer_main_size, 501);
    EXPECT_EQ(nufli_displayer_data_address, 0x3300);
    EXPECT_EQ(nufli_displayer_data_size, 214);
    EXPECT_EQ(nufli_displayer_vic_table_address, 0x3fc0);
    EXPECT_EQ(nufli_displayer_vic_table_size, 48);

    const std::vector<uint8_t> image = image_with_displayer();
    for (int address = image_base; address < image_base + nufli_image_size; ++address) {
        const Region* inside = nullptr;
        for (const Region& r : regions)
            if (address >= r.address && address < r.address + r.size) inside = &r;
        if (inside)
            ASSERT_EQ(at(image, address), inside->bytes[address - inside->address]) << std::hex << address;
        else
            ASSERT_EQ(at(image, address), untouched) << std::hex << address;
    }
    // The start-up begins by disabling interrupts (SEI); the regions hold
    // more than zero filler.
    EXPECT_EQ(at(image, 0x3000), 0x78);
    for (const Region& r : regions) {
        int nonzero = 0;
        for (int i = 0; i < r.size; ++i) nonzero += r.bytes[i] != 0;
        EXPECT_GT(nonzero, r.size / 4) << std::hex << r.address;
    }
}

TEST(NufliDisplayer, VicRegisterTablePlacesTheSprites) {
    const uint8_t* vic = nufli_displayer_vic_table;
    // Sprites 0 and 7 over the FLI bug, 1..6 over the six strips (sprite 6
    // at 288 with its ninth bit in $D010); all start at Y 43.
    const int x[8] = {24, 48, 96, 144, 192, 240, 288, 24};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(vic[2 * s] + ((vic[0x10] >> s) & 1) * 256, x[s]) << "sprite " << s;
        EXPECT_EQ(vic[2 * s + 1], 43) << "sprite " << s;
    }
    const std::pair<int, int> register_value[] = {
        {0x10, 0x40}, {0x11, 0x78}, {0x12, 41},   {0x15, 0xff}, {0x16, 0x08}, {0x17, 0x00},
        {0x18, 0x14}, {0x1a, 0x01}, {0x1b, 0xff}, {0x1c, 0x80}, {0x1d, 0x7e},
    };
    for (const auto& [reg, value] : register_value) EXPECT_EQ(vic[reg], value) << std::hex << reg;
    for (int reg = 0x1e; reg < 0x30; ++reg) EXPECT_EQ(vic[reg], 0) << std::hex << reg;
}

TEST(NufliDisplayer, D018TableSelectsTheScreenOfTheNextPair) {
    // Entry x (at $334C + x) is written by display row x for pair x + 1:
    // screen number within the bank in bits 4..7, bitmap at +$2000.
    const std::vector<uint8_t> image = image_with_displayer();
    for (int x = 0; x < 100; ++x) {
        const int q = x + 1;
        const int value = at(image, 0x334c + x);
        if (q == 64) continue;  // row 63 switches the bank instead
        if (q == 100) {
            // below the picture: the screen at $0400, whose sprite pointers
            // the start-up points at an empty block
            EXPECT_EQ(value, 0x18);
            continue;
        }
        const int screen = pair_screen_row_address(q) & ~0x3ff;
        EXPECT_EQ(value, ((screen & 0x3fff) >> 10) * 16 + 8) << "pair " << q;
    }
}

}  // namespace
