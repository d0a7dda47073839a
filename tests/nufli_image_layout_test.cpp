// The .nuf memory image: where switches, bitmap, screens, sprite data,
// sprite pointers and bug colours go.
#include <gtest/gtest.h>

#include <vector>

#include "support/nuf_decoder.h"
#include "support/nufli_fixture.h"

using namespace kolvane;

namespace {

TEST(SpriteDataOffset, RunsThroughTheBlocksAndWraps) {
    const std::pair<int, int> line_offset[] = {
        {0, 5},    {1, 8},   {2, 8},   {3, 11},  {36, 59}, {37, 62}, {38, 62}, {39, 1},  {40, 1},
        {80, 61},  {81, 0},  {82, 0},  {83, 3},  {122, 60}, {123, 0}, {124, 0}, {125, 3}, {164, 60},
        {165, 0},  {166, 0}, {167, 3}, {199, 51},
    };
    for (const auto& [y, o] : line_offset) {
        EXPECT_EQ(sprite_data_offset(y), o) << "line " << y;
        // The decoder's function is held to the same fixed table, so the two cannot agree on a
        // wrong offset unnoticed.
        EXPECT_EQ(kolvane_test::nuf_sprite_offset(y), o) << "line " << y;
    }
    // The two lines of a pair read consecutive rows of one block.
    for (int y = 0; y < 200; y += 2) {
        const int second = (sprite_data_offset(y) + 3) % 64;
        EXPECT_EQ(sprite_data_offset(y + 1), second == 63 ? 0 : second) << y;
    }
}

// A pair's character row is p / 4, so its entries start at 40 * (p / 4): pair 83 gives 800. Pairs
// 0 to 63 step down through eight screens from 0x5c00 to 0x4000; later pairs step up through four
// from 0x2000. Pair 84 skips one screen, using 0x2400 where plain p % 4 would give 0x2000.
TEST(ScreenOfPair, CyclesThroughTheScreensWithTheShiftAtPair84) {
    const std::pair<int, int> pair_address[] = {
        {0, 0x5c00},  {1, 0x5800}, {7, 0x4000 + 40},  {8, 0x5c00 + 80}, {4, 0x4c00 + 40}, {63, 0x4000 + 600},
        {64, 0x2280}, {65, 0x2680}, {83, 0x2c00 + 800}, {84, 0x2400 + 840}, {86, 0x2c00 + 840},
        {87, 0x2000 + 840}, {99, 0x2000 + 960},
    };
    for (const auto& [p, address] : pair_address) EXPECT_EQ(pair_screen_row_address(p), address) << p;
}

class ImageLayout : public ::testing::Test {
protected:
    void SetUp() override {
        c = kolvane_test::make_nufli_converter();
        image.assign(nufli_image_size, 0);
    }
    // Tests name memory addresses; image byte 0 stands for 0x2000, so no lower address may be
    // passed.
    uint8_t at(int address) const { return image[static_cast<size_t>(address - 0x2000)]; }
    std::unique_ptr<Converter> c;
    std::vector<uint8_t> image;
};

// Row k of a switch column is byte k of that column, so row 3 of column 4 lands at 0x2c03. The
// columns share memory with the lower screens, whose used rows start at offset 640, beyond the 101
// switch bytes.
TEST_F(ImageLayout, SwitchColumnsWithUnsetSwitchesAsZero) {
    for (int k = 0; k <= 100; ++k)
        for (int j = 0; j < 6; ++j) c->nufli.switches.value[k][j] = 255;
    c->nufli.switches.value[0][0] = 7;
    c->nufli.switches.value[3][4] = 0x1b;
    c->nufli.switches.value[100][5] = 0xe9;
    assemble_nufli_image(*c, image.data());
    EXPECT_EQ(at(0x2400), 7);
    EXPECT_EQ(at(0x2c03), 0x1b);
    EXPECT_EQ(at(0x2c80 + 100), 0xe9);
    EXPECT_EQ(at(0x2401), 0);
    EXPECT_EQ(at(0x2880 + 50), 0);
    // The 255 is replaced in the converter's own table too, so code that looks for unset switches
    // must run before the assembly.
    EXPECT_EQ(c->nufli.switches.value[1][0], 0);
}

// The split at byte 5120 comes after 16 character rows of 320 bytes, the same border as between
// pairs 63 and 64.
TEST_F(ImageLayout, BitmapIsSplitBetweenTheBanks) {
    uint8_t* bitmap = nufli_bitmap(*c);
    bitmap[0] = 0x81;
    bitmap[5119] = 0x42;
    bitmap[5120] = 0x24;
    bitmap[7999] = 0x18;
    assemble_nufli_image(*c, image.data());
    EXPECT_EQ(at(0x6000), 0x81);
    EXPECT_EQ(at(0x73ff), 0x42);
    EXPECT_EQ(at(0x3400), 0x24);
    EXPECT_EQ(at(0x3f3f), 0x18);
}

// Ink goes to the high nibble and paper to the low one, so 3 and 12 make 0x3c. A negative entry
// has to become 0 first, since -1 has all its bits set.
TEST_F(ImageLayout, ScreensHoldInkAndPaperWithNegativesAsZero) {
    ink_colour(*c)[0 * 40 + 5] = 3;
    paper_colour(*c)[0 * 40 + 5] = 12;
    ink_colour(*c)[168 * 40 + 39] = 14;  // pair 84, lower screen 1, row 21
    paper_colour(*c)[168 * 40 + 39] = -1;
    ink_colour(*c)[128 * 40 + 0] = -1;   // pair 64, lower screen 0, row 16
    paper_colour(*c)[128 * 40 + 0] = 9;
    ink_colour(*c)[1 * 40 + 6] = 8;      // only the first line of a pair is used
    assemble_nufli_image(*c, image.data());
    EXPECT_EQ(at(0x5c00 + 5), 0x3c);
    EXPECT_EQ(at(0x2400 + 840 + 39), 0xe0);
    EXPECT_EQ(at(0x2280), 0x09);
    EXPECT_EQ(at(0x5c00 + 6), 0x00);
}

TEST_F(ImageLayout, SpriteDataAndPointers) {
    // Each line has 18 bytes, three for each of sprites 1 to 6, so byte 14 is the third byte of
    // sprite 5.
    uint8_t* bytes = sprite_bytes(*c);
    bytes[199 * 18 + 17] = 0xa5;  // sprite 6, third byte; pair 99 = lower screen 0
    bytes[37 * 18 + 1] = 0x11;    // sprite 1, pair 18 = upper screen 5, offset 63
    bytes[37 * 18 + 2] = 0x22;    // wraps to offset 0
    bytes[40 * 18 + 14] = 0x33;   // sprite 5, pair 20 = upper screen 3, offset 1 + 2
    c->settings.render_flibug = 1;    // the bug sprites as searched
    c->nufli.bug_hires_bytes[0][0] = 0x44;  // pair 0 = upper screen 7, offset 5
    c->nufli.bug_multi_bytes[130][2] = 0x55;  // pair 65 = lower screen 1, offset 9 + 2
    assemble_nufli_image(*c, image.data());
    EXPECT_EQ(at(0x2100 + 5 * 64 + 53), 0xa5);
    EXPECT_EQ(at(0x4000 + 0x1400 + 0x280 + 63), 0x11);
    EXPECT_EQ(at(0x4000 + 0x1400 + 0x280 + 0), 0x22);
    EXPECT_EQ(at(0x4000 + 0xc00 + 0x280 + 4 * 64 + 3), 0x33);
    EXPECT_EQ(at(0x7800 + 7 * 64 + 5), 0x44);
    EXPECT_EQ(sprite_data_offset(130), 9);
    EXPECT_EQ(at(0x2000 + 1 * 64 + 11), 0x55);

    // A pointer counts 64-byte blocks from the start of the 16 KB bank: 58 * 64 is 0xe80, so
    // sprite 1 lies at 0x4e80. Sprite 6 cannot follow in block 63, whose last eight bytes are
    // these pointers.
    const uint8_t upper3[8] = {0xe3, 58, 59, 60, 61, 62, 0xd3, 0xdb};
    const uint8_t lower2[8] = {0xca, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0x82};
    for (int s = 0; s < 8; ++s) {
        EXPECT_EQ(at(0x4c00 + 0x3f8 + s), upper3[s]) << s;
        EXPECT_EQ(at(0x2800 + 0x3f8 + s), lower2[s]) << s;
    }
}

TEST_F(ImageLayout, WithoutTheFliBugSearchABlackSprite0CoversTheBugArea) {
    c->nufli.bug_hires_bytes[10][1] = 0x12;  // not used: the search did not run
    c->nufli.bug_multi_bytes[10][1] = 0x34;
    assemble_nufli_image(*c, image.data());
    EXPECT_EQ(at(0x3ff7), 0);
    for (int address : {0x3ff0, 0x3ff1, 0x3ff6}) EXPECT_EQ(at(address), 15) << address;
    // Every line's three bytes of sprite 0 are set, in both banks.
    for (int y = 0; y < 200; ++y) {
        const int p = y / 2;
        const int block = sprite_block_address(p < 64, pair_screen_number(p), 0);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(at(block + (sprite_data_offset(y) + i) % 64), 0xff) << y;
    }
    // Sprite 7's bytes are still packed with the search off; only those of sprite 0 are replaced.
    const int multi_block = sprite_block_address(true, pair_screen_number(5), 7);
    EXPECT_EQ(at(multi_block + (sprite_data_offset(10) + 1) % 64), 0x34);
}

// Registers 0 to 3 go to 0x3ff7, 0x3ff1, 0x3ff0 and 0x3ff6, not to rising addresses. The 0 in
// register 3 is black, a real colour, and must not be taken for unset.
TEST_F(ImageLayout, BugColoursOfLineZeroWith15ForUnset) {
    c->settings.render_flibug = 1;
    assemble_nufli_image(*c, image.data());
    for (int address : {0x3ff0, 0x3ff1, 0x3ff6, 0x3ff7}) EXPECT_EQ(at(address), 15) << address;
    bug_register_colour(*c)[0][0] = 4;
    bug_register_colour(*c)[1][0] = 5;
    bug_register_colour(*c)[2][0] = 6;
    bug_register_colour(*c)[3][0] = 0;
    image.assign(nufli_image_size, 0);
    assemble_nufli_image(*c, image.data());
    EXPECT_EQ(at(0x3ff7), 4);
    EXPECT_EQ(at(0x3ff1), 5);
    EXPECT_EQ(at(0x3ff0), 6);
    EXPECT_EQ(at(0x3ff6), 0);
}

}  // namespace
