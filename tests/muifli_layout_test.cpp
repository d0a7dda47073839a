// The .mui memory image: where both frames' tables land, the move of frame
// 1's top below the file's end, the re-arm slots and the bug colour.
#include <gtest/gtest.h>

#include <vector>

#include "muifli/mui_layout.h"
#include "muifli/muifli.h"
#include "support/muifli_fixture.h"

using namespace kolvane;
using kolvane_test::make_muifli_converter;

namespace {

// File offset of frame 0 address a (the load address comes first).
size_t file_offset(int address) { return static_cast<size_t>(address - 0x2100 + 2); }

struct RearmCase {
    const char* what;
    // Records run from 0 to 100, so 999 means that no record repeats.
    int repeats_from;  // records r >= this repeat record r - 1 in strips given by the mask
    int strip_mask;
    std::vector<std::pair<int, int>> slots;  // (record, offset) in order
};

TEST(MuifliRearmSlots, StripFirstThenRecord) {
    const RearmCase cases[] = {
        {"no repeats: no slot at all", 999, 0, {}},
        {"all repeat: records 62..68 of strip 0", 0, 31, {{62, 6}, {63, 6}, {64, 6}, {65, 6}, {66, 6}, {67, 6}, {68, 6}}},
        {"strips 3 and 4 from record 80",
         80,
         (1 << 3) | (1 << 4),
         {{80, 21}, {81, 21}, {82, 21}, {80, 26}, {81, 26}, {82, 26}}},
        {"strip 5 never gives a slot", 0, 1 << 5, {}},
    };
    for (const RearmCase& t : cases) {
        auto c = make_muifli_converter();
        for (int f = 0; f < 2; ++f) {
            uint8_t* record = c->muifli.frame_buffers[f].frame_sprite_record;
            // Ascending order matters, because a repeat copies the record just written: from
            // record 80 on, strips 3 and 4 keep record 79's value 1. Elsewhere frame 0 alternates
            // 0 and 1, frame 1 alternates 3 and 2.
            for (int r = 0; r <= 100; ++r)
                for (int s = 0; s < 6; ++s) {
                    const bool repeat = r >= t.repeats_from && ((t.strip_mask >> s) & 1);
                    // Frame 1 repeats nowhere.
                    record[r * 6 + s] = static_cast<uint8_t>(f == 0 && repeat ? record[(r - 1) * 6 + s] : (r + f) % 2 + 2 * f);
                }
        }
        find_rearm_slots(*c);
        for (int e = 0; e < 8; ++e) {
            const bool filled = e < static_cast<int>(t.slots.size());
            EXPECT_EQ(c->muifli.rearm_line[0][e], filled ? t.slots[static_cast<size_t>(e)].first : 0) << t.what << " slot " << e;
            EXPECT_EQ(c->muifli.rearm_offset[0][e], filled ? t.slots[static_cast<size_t>(e)].second : 0) << t.what << " slot " << e;
            EXPECT_EQ(c->muifli.rearm_offset[1][e], 0) << t.what;
        }
    }
}

TEST(MuifliLayout, SpriteRowCounterRunsThreeTimes) {
    const int expected[][2] = {{0, 5}, {1, 8}, {2, 8}, {38, 62}, {39, 1}, {80, 61}, {81, 0}, {122, 60}, {123, 0}, {165, 0}, {199, 51}};
    for (const auto& [y, a] : expected) EXPECT_EQ(mui_sprite_row(y), a) << "line " << y;
}

TEST(MuifliLayout, ImageAddresses) {
    auto c = make_muifli_converter();
    c->settings.bug_colour = 9;
    MuifliFrame(&f)[2] = c->muifli.frame_buffers;
    for (int n = 0; n < 2; ++n) {
        // Every line pair gets its own non-zero byte in each frame, from 1 to 200, so a value read
        // back tells which pair and frame it came from.
        for (int p = 0; p < 100; ++p) f[n].frame_screen[p * 40] = static_cast<uint8_t>(p + 1 + 100 * n);
        for (int r = 0; r <= 100; ++r) f[n].frame_sprite_record[r * 6 + 5] = static_cast<uint8_t>(r % 16);
        f[n].frame_bitmap[0] = static_cast<uint8_t>(0xa0 + n);
        // Byte 5120 is 16 rows of 320 bytes in, where line pair 64 starts and the lower bitmap
        // takes over.
        f[n].frame_bitmap[5120] = static_cast<uint8_t>(0xb0 + n);
        f[n].frame_sprite_bytes[0] = static_cast<uint8_t>(0xc0 + n);       // line 0, strip 0
        f[n].frame_sprite_bytes[199 * 18 + 17] = static_cast<uint8_t>(0xd0 + n);  // line 199, strip 5
        c->muifli.rearm_line[n][0] = static_cast<uint8_t>(62 + n);
        c->muifli.rearm_offset[n][0] = static_cast<uint8_t>(6 + 5 * n);
    }
    std::vector<uint8_t> image(mui_image_size);
    assemble_mui_image(*c, image.data());
    // The file is the image's first 44032 bytes after the load address.
    std::vector<uint8_t> file{0x00, 0x21};
    // 44032 bytes from $2100 end at $CCFF, so frame 1's data from $CD00 up has to travel lower
    // down.
    file.insert(file.end(), image.begin(), image.begin() + mui_file_length);
    // The checks below index the file without bounds checks, so a short file must stop the test
    // here.
    ASSERT_EQ(file.size(), 44034u);
    auto at = [&](int address) { return file[file_offset(address)]; };

    // Frame 0.
    EXPECT_EQ(at(0x5c00), 1) << "line pair 0: upper screen 7";
    // Four line pairs share a character row, so pair 63 is in row 63 / 4 = 15, and its byte is 63
    // + 1.
    EXPECT_EQ(at(0x4000 + 40 * 15), 64) << "line pair 63: upper screen 0, row 15";
    EXPECT_EQ(at(0x2000 + 40 * 16), 65) << "line pair 64: lower screen 0, row 16";
    EXPECT_EQ(at(0x2c00 + 40 * 20), 84) << "line pair 83: lower screen 3";
    EXPECT_EQ(at(0x2400 + 40 * 21), 85) << "line pair 84: lower screen 1";
    EXPECT_EQ(at(0x6000), 0xa0);
    EXPECT_EQ(at(0x3400), 0xb0);
    EXPECT_EQ(at(0x5c00 + 0x280 + 5), 0xc0) << "line 0 at row 5 of strip 0's block of upper screen 7";
    EXPECT_EQ(at(0x2000 + 0x400 * 0 + 0x100 + 64 * 5 + (51 + 2) % 64), 0xd0) << "line 199: pair 99, lower screen 0";
    EXPECT_EQ(at(0x2c80 + 17), 1) << "strip 5's colour of record 17";
    EXPECT_EQ(at(0x4fe0), 62);
    EXPECT_EQ(at(0x4fe8), 6);
    // The VIC-II reads sprite pointers from the last eight bytes of a screen, in units of 64 bytes
    // within the bank: $d8 gives $3600, which from $4000 is the solid block at $7600.
    const uint8_t upper_pointers[8] = {0xd8, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0xd0, 0x00};
    const uint8_t lower_pointers[8] = {0xfd, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0x00};
    const uint8_t bottom_pointers[8] = {0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0xfe, 0x00};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(at(0x43f8 + i), upper_pointers[i]);
        EXPECT_EQ(at(0x2ff8 + i), lower_pointers[i]);
        EXPECT_EQ(at(0x3ff8 + i), bottom_pointers[i]);
    }
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(at(0x3f40 + i), 0xff);
        EXPECT_EQ(at(0x7600 + i), 0xff);
    }

    // Frame 1: $8000 higher; its $CD00..$F6FF travels at $7700..$A0FF.
    EXPECT_EQ(at(0xa000 + 40 * 16), 165) << "line pair 64 of frame 1";
    EXPECT_EQ(at(0xb400), 0xb1);
    EXPECT_EQ(file[0x6902], 0xa1) << "frame 1's upper bitmap ($E000) at address $8A00";
    EXPECT_EQ(at(0xdc00 - 0xcd00 + 0x7700), 101) << "line pair 0 of frame 1: upper screen 7 at $DC00";
    EXPECT_EQ(at(0xcfe0 - 0xcd00 + 0x7700), 63) << "frame 1's re-arm lines";
    EXPECT_EQ(at(0xcfe8 - 0xcd00 + 0x7700), 11);
    EXPECT_EQ(at(0xf600 - 0xcd00 + 0x7700), 0xff) << "frame 1's upper solid block";

    // The bug colour: $D021 and $D027..$D02F of the register table.
    EXPECT_EQ(file[0x10f3], 9);
    for (size_t offset = 0x10f9; offset <= 0x1101; ++offset) EXPECT_EQ(file[offset], 9);
    // The registers just before those, $D020 and $D026, must not take the bug colour.
    EXPECT_EQ(file[0x10f2], 0);
    EXPECT_EQ(file[0x10f8], 0);
}

}  // namespace
