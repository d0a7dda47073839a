// The assembled displayer inside the .nuf memory image: its three regions,
// and the tables in them that the picture layout depends on.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "displayer/nufli_displayer.h"
#include "displayer/nufli_displayer_layout.h"
#include "nufli/nufli.h"
#include "support/mos6502.h"

using namespace kolvane;
using kolvane_test::Mos6502;

namespace {

constexpr int image_base = kolvane::nufli_displayer::image_start;
constexpr uint8_t untouched = 0xa5;

namespace layout = kolvane::nufli_displayer;
const auto& regions = layout::regions;

std::vector<uint8_t> image_with_displayer() {
    std::vector<uint8_t> image(nufli_image_size, untouched);
    copy_nufli_displayer(image.data());
    return image;
}

uint8_t at(const std::vector<uint8_t>& image, int address) { return image[static_cast<size_t>(address - image_base)]; }

TEST(NufliDisplayer, FillsExactlyItsThreeRegions) {
    // $3000..$31F4, $3300..$33D5, $3FC0..$3FEF, each with the code or
    // data it holds inside it.
    ASSERT_EQ(layout::region_count, 3);
    EXPECT_STREQ(regions[0].name, "main");
    EXPECT_EQ(layout::main_start, 0x3000);
    EXPECT_EQ(layout::main_size, 501);
    EXPECT_EQ(regions[1].start, 0x3300);
    EXPECT_EQ(regions[1].size, 214);
    EXPECT_EQ(regions[2].start, 0x3fc0);
    EXPECT_EQ(regions[2].size, 48);
    EXPECT_LE(layout::main_end, layout::main_limit);
    EXPECT_LE(layout::data_end, layout::data_limit);
    EXPECT_EQ(layout::vic_table_end, layout::vic_table_limit);
    EXPECT_EQ(layout::entry, 0x3000);

    const std::vector<uint8_t> image = image_with_displayer();
    for (int address = image_base; address < image_base + nufli_image_size; ++address) {
        const AssembledRegion* inside = nullptr;
        for (const AssembledRegion& r : regions)
            if (address >= r.start && address < r.start + r.size) inside = &r;
        if (inside)
            ASSERT_EQ(at(image, address), inside->bytes[address - inside->start]) << std::hex << address;
        else
            ASSERT_EQ(at(image, address), untouched) << std::hex << address;
    }
    // The start-up begins by disabling interrupts (SEI); the regions hold
    // more than zero filler.
    EXPECT_EQ(at(image, 0x3000), 0x78);
    for (const AssembledRegion& r : regions) {
        int nonzero = 0;
        for (int i = 0; i < r.size; ++i) nonzero += r.bytes[i] != 0;
        EXPECT_GT(nonzero, r.size / 4) << std::hex << r.start;
    }
}

TEST(NufliDisplayer, VicRegisterTablePlacesTheSprites) {
    const uint8_t* vic = layout::vic_table_bytes;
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

// ---------------------------------------------------------------- start-up

constexpr const int (&switch_column)[6] = layout::switch_columns;

// A memory image with every kind of switch value: sprite colours, the
// sprite Y writes of the re-arming (rows 62..82), the four bug registers
// ($5c, $6c, $7c, $Ec) and the other VIC registers the codes can name.
std::vector<uint8_t> image_with_switches() {
    std::vector<uint8_t> image(nufli_image_size, 0);
    auto put = [&](int j, int k, int v) { image[static_cast<size_t>(switch_column[j] + k - image_base)] = static_cast<uint8_t>(v); };
    for (int k = 0; k <= 100; ++k)
        for (int j = 0; j < 6; ++j) put(j, k, (k * 7 + j * 5) % 16);
    for (int i = 0; i < 8; ++i) put(5 - i % 6, 82 - 2 * i, 0x11 + 2 * i);
    const int bug_codes[4] = {0x5c, 0x6c, 0x7c, 0xec};
    for (int k = 1; k <= 100; k += 3) put(1 + k % 5, k, bug_codes[k % 4] + k % 16 - 12 + 12 * (k % 16 < 12));
    for (int h = 2; h <= 15; ++h) put(h % 5 + 1, 10 + h, 16 * h + 3);
    for (int i = 0; i < 8; ++i) image[static_cast<size_t>(0x23f8 + i - image_base)] = static_cast<uint8_t>(0x80 + i);
    image[layout::bug_multi1 - image_base] = 1;
    image[layout::bug_multi0 - image_base] = 2;
    image[layout::bug_colour7 - image_base] = 3;
    image[layout::bug_colour0 - image_base] = 4;
    copy_nufli_displayer(image.data());
    return image;
}

// The C64 after SYS 12288: the file at $2000, everything else junk.
Mos6502 started(const std::vector<uint8_t>& image, uint32_t junk) {
    Mos6502 cpu;
    for (auto& byte : cpu.memory) {
        junk = junk * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(junk >> 24);
    }
    for (size_t i = 0; i < static_cast<size_t>(nufli_file_length); ++i) cpu.memory[0x2000 + i] = image[i];
    cpu.pc = 0x3000;
    cpu.s = 0xf6;
    EXPECT_TRUE(kolvane_test::run_to_idle_loop(cpu, 2000000)) << cpu.problem;
    return cpu;
}

struct Store {
    int address;
    int value;
    int start;  // cycle of the store's first cycle
    int end;    // cycle after its write
    int operand_at;  // where the stored value was loaded from (immediate operand), -1 if not
};

// Walks the display code as the CPU runs it, entered with A = $3E and
// X = $38: its stores, with the cycles the instructions take.
std::vector<Store> display_code_stores(const Mos6502& cpu, int& end) {
    std::vector<Store> stores;
    int a = 0x3e, x = 0x38, y = -1, y_from = -1, cycle = 0;
    for (int pc = 0x1000; pc < 0x2000;) {
        const int op = cpu.memory[static_cast<size_t>(pc)];
        const int b1 = cpu.memory[static_cast<size_t>(pc + 1)];
        const int b2 = cpu.memory[static_cast<size_t>(pc + 2)];
        if (op == 0xa0) {  // LDY #
            y = b1;
            y_from = pc + 1;
            pc += 2;
            cycle += 2;
        } else if (op == 0xa4) {  // LDY zp
            y = cpu.memory[static_cast<size_t>(b1)];
            y_from = -1;
            pc += 2;
            cycle += 3;
        } else if (op == 0x8c || op == 0x8d || op == 0x8e) {  // STY, STA, STX abs
            const int value = op == 0x8c ? y : op == 0x8d ? a : x;
            stores.push_back({b1 | b2 << 8, value, cycle, cycle + 4, op == 0x8c ? y_from : -1});
            pc += 3;
            cycle += 4;
        } else if (op == 0x60) {  // RTS
            end = pc;
            return stores;
        } else {
            ADD_FAILURE() << "unexpected opcode " << std::hex << op << " at " << pc;
            break;
        }
    }
    end = -1;
    return stores;
}

// What switch value v of switch j writes.
std::pair<int, int> decoded_switch(int j, int v) {
    if (v < 0x10) return {0xd028 + j, v};
    if (v < 0x20) return {0xd000 + v - 0x10, 212};
    if (v < 0x30) return {0xd020, v};
    return {0xd020 + (v >> 4), v};
}

TEST(NufliDisplayerStartUp, GeneratesOneRowOfWritesPerLinePair) {
    const std::vector<uint8_t> image = image_with_switches();
    const Mos6502 cpu = started(image, 1);
    int end = 0;
    const std::vector<Store> stores = display_code_stores(cpu, end);
    ASSERT_GT(end, 0);
    auto switch_value = [&](int j, int k) { return image[static_cast<size_t>(switch_column[j] + k - image_base)]; };

    size_t n = 0;
    auto expect_store = [&](int address, int value, const std::string& what) {
        ASSERT_LT(n, stores.size()) << what;
        EXPECT_EQ(stores[n].address, address) << what;
        if (value >= 0) {
            EXPECT_EQ(stores[n].value, value) << what;
        }
        ++n;
    };
    int bank_switch_operand = -1;
    for (int x = 0; x < 100; ++x) {
        const std::string row = "row " + std::to_string(x);
        // Pairs 4r+1..4r+3 are forced bad lines: YSCROLL 2, 4, 6 written
        // by the row of the pair itself.
        if (x % 4) expect_store(0xd011, 0x38 + 2 * (x % 4), row + " $D011");
        for (int j = 0; j < 6; ++j) {
            const auto [address, value] = decoded_switch(j, switch_value(j, x + 1));
            expect_store(address, value, row + " switch " + std::to_string(j));
        }
        const int q = x + 1;
        if (q == 64) {
            // the bank switch, its value patched in by the interrupt
            ASSERT_LT(n, stores.size());
            bank_switch_operand = stores[n].operand_at;
            expect_store(0xdd00, -1, row + " $DD00");
        } else {
            const int d018 = q == 100 ? 0x18 : ((pair_screen_row_address(q) & 0x3c00) >> 10) * 16 + 8;
            expect_store(0xd018, d018, row + " $D018");
        }
        // YSCROLL 0 for the normal bad line that starts the next character row
        if (x % 4 == 3) expect_store(0xd011, 0x38, row + " $D011 for the next row");
    }
    // After the picture: text mode with 24 rows (the border stays open), no
    // double height, the first interrupt re-armed for raster line 41.
    expect_store(0xd011, 0x10, "tail");
    expect_store(0xd017, 0x00, "tail");
    expect_store(0x0314, cpu.memory[0x0314], "tail");
    expect_store(0xd012, 41, "tail");
    EXPECT_EQ(n, stores.size());
    EXPECT_LT(end, 0x2000);

    // The interrupt stores the lower-bank value into the bank switch's LDY.
    ASSERT_GT(bank_switch_operand, 0);
    bool patched = false;
    for (int a = 0x3000; a < 0x31f5 - 2; ++a)
        patched |= cpu.memory[static_cast<size_t>(a)] == 0x8d &&
                   (cpu.memory[static_cast<size_t>(a + 1)] | cpu.memory[static_cast<size_t>(a + 2)] << 8) == bank_switch_operand;
    EXPECT_TRUE(patched);
}

TEST(NufliDisplayerStartUp, EveryRowFillsTheCyclesOfItsLinePair) {
    // Each row runs from cycle 11 to 54 of the second line of its pair (44
    // cycles; the rows of pairs 4r also get cycle 11 of their normal bad
    // line), counted from the store that forces its own bad line, to the
    // next row's such store.
    const Mos6502 cpu = started(image_with_switches(), 2);
    int end = 0;
    const std::vector<Store> stores = display_code_stores(cpu, end);
    std::vector<const Store*> fli_stores;  // the $D011 store of pairs 4r+1..4r+3, or null
    std::vector<int> row_start(101, 0);
    size_t n = 0;
    for (int x = 0; x < 100; ++x) {
        const int count = x % 4 == 0 ? 7 : x % 4 == 3 ? 9 : 8;
        ASSERT_LE(n + static_cast<size_t>(count), stores.size());
        fli_stores.push_back(x % 4 ? &stores[n] : nullptr);
        n += static_cast<size_t>(count);
        row_start[static_cast<size_t>(x + 1)] = stores[n - 1].end;
    }
    for (int x = 0; x < 99; ++x) {
        const int from = x % 4 ? fli_stores[static_cast<size_t>(x)]->end : row_start[static_cast<size_t>(x)];
        const int to = (x + 1) % 4 ? fli_stores[static_cast<size_t>(x + 1)]->start : row_start[static_cast<size_t>(x + 1)];
        EXPECT_EQ(to - from, x % 4 == 0 ? 45 : 44) << "row " << x;
    }
}

TEST(NufliDisplayerStartUp, WritesOnlyItsWorkAreasAndDependsOnlyOnTheFile) {
    const std::vector<uint8_t> image = image_with_switches();
    const Mos6502 one = started(image, 3);
    const Mos6502 two = started(image, 4);
    // Where the start-up may write: the display code, the copies for pair
    // 64 and the sprite pointers, the interrupt vector, its zero page, the
    // stack, the generator's own variables, the VIC and the CIAs.
    const std::pair<int, int> allowed[] = {
        {0x0000, 0x00ff}, {0x0100, 0x01ff}, {0x0280, 0x02a7}, {0x0314, 0x0315}, {0x03f8, 0x03ff},
        {0x07f8, 0x07ff}, {0x1000, 0x1fff}, {0x3000, 0x31f4}, {0x33d8, 0x33ff}, {0x7ff8, 0x7fff},
        {0xd000, 0xd02f}, {0xdc0d, 0xdc0d}, {0xdd02, 0xdd02},
    };
    std::set<int> zero_page;
    for (uint16_t address : one.writes) {
        bool ok = false;
        for (const auto& [lo, hi] : allowed) ok |= address >= lo && address <= hi;
        EXPECT_TRUE(ok) << std::hex << address;
        if (address < 0x100) zero_page.insert(address);
    }
    EXPECT_EQ(zero_page, (std::set<int>{0x3a, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfd, 0xfe}));
    // Nothing of what the file leaves out changes the outcome.
    EXPECT_EQ(one.writes, two.writes);
    for (uint16_t address : one.writes) {
        if (address >= 0x100 && address < 0x200) continue;  // return addresses only
        if (address >= 0xdc00 && address < 0xde00) continue;  // CIA registers, read back as junk
        ASSERT_EQ(one.memory[address], two.memory[address]) << std::hex << address;
    }
    // The copies for pair 64 and the sprite pointers.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(one.memory[static_cast<size_t>(0x0280 + i)], image[static_cast<size_t>(0x2280 + i - image_base)]);
        EXPECT_EQ(one.memory[static_cast<size_t>(0x33d8 + i)], image[static_cast<size_t>(0x73d8 + i - image_base)]);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(one.memory[static_cast<size_t>(0x03f8 + i)], 0x80 + i);
        EXPECT_EQ(one.memory[static_cast<size_t>(0x07f8 + i)], 0xfe);  // $3F80: an empty block
        EXPECT_EQ(one.memory[static_cast<size_t>(0x7ff8 + i)], 0x00);
    }
    // The VIC registers from the table, the raster interrupt through $0314.
    for (int reg = 0; reg < 0x30; ++reg) {
        if (reg == 0x19 || reg == 0x1e || reg == 0x1f) continue;  // acknowledged / read-only
        EXPECT_EQ(one.memory[static_cast<size_t>(0xd000 + reg)], layout::vic_table_bytes[reg]) << std::hex << reg;
    }
    EXPECT_EQ(one.memory[0x0315], 0x31);
}

TEST(NufliDisplayerInterrupts, TwoInterruptsPerFrameReturnThroughTheFirst) {
    Mos6502 cpu = started(image_with_switches(), 5);
    const int idle = cpu.pc;
    const int first = cpu.memory[0x0314] | cpu.memory[0x0315] << 8;
    kolvane_test::kernal_interrupt(cpu);
    const int frame_of_first = cpu.s;
    // The first one arms the second (raster 42) and waits in NOPs with
    // interrupts allowed.
    for (int i = 0; i < 100 && (cpu.p & 0x04); ++i) ASSERT_TRUE(kolvane_test::step(cpu)) << cpu.problem;
    ASSERT_FALSE(cpu.p & 0x04);
    EXPECT_EQ(cpu.memory[0xd012], 42);
    ASSERT_TRUE(kolvane_test::step(cpu));
    ASSERT_EQ(cpu.memory[static_cast<size_t>(cpu.pc)], 0xea);
    kolvane_test::kernal_interrupt(cpu);
    EXPECT_NE(cpu.memory[0x0314] | cpu.memory[0x0315] << 8, first);
    // The second one shows the frame and leaves through $EA81 with the
    // first one's stack frame, which returns to the idle loop.
    cpu.memory[0xdd00] = 0x97;
    ASSERT_TRUE(kolvane_test::run_to(cpu, 0xea81, 1000000)) << cpu.problem;
    EXPECT_EQ(cpu.s, frame_of_first);
    EXPECT_EQ(cpu.memory[static_cast<size_t>(0x100 + cpu.s + 5)] | cpu.memory[static_cast<size_t>(0x100 + cpu.s + 6)] << 8,
              idle);
    // Re-armed for the next frame: the first routine at raster line 41,
    // all sprites back at Y 43, no double height.
    EXPECT_EQ(cpu.memory[0x0314] | cpu.memory[0x0315] << 8, first);
    EXPECT_EQ(cpu.memory[0xd012], 41);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(cpu.memory[static_cast<size_t>(0xd001 + 2 * s)], 43) << s;
    EXPECT_EQ(cpu.memory[0xd017], 0);
    // The upper bank for pairs 0..63, the lower one from pair 64 on; the
    // other bits of $DD00 kept.
    int bank_writes = 0;
    for (uint16_t address : cpu.writes) bank_writes += address == 0xdd00;
    EXPECT_EQ(bank_writes, 2);
    EXPECT_EQ(cpu.memory[0xdd00], 0x97);
}

}  // namespace
