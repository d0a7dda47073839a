// The two-part displayer of .mui files: its place in the memory image, its
// start-up (the page copy, both display programs, the re-arm patches), and
// the timing of each frame's interrupts and display program, cycle by cycle
// on a model of the bus that the VIC shares with the CPU.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "displayer/muifli_displayer.h"
#include "displayer/muifli_displayer_layout.h"
#include "support/mos6502.h"
#include "support/synthetic_mui.h"

using namespace kolvane;
using kolvane_test::Mos6502;
using kolvane_test::SyntheticMui;

namespace {

constexpr int image_base = 0x2100;
constexpr uint8_t untouched = 0xa5;
constexpr int colour_table[6] = {0x2400, 0x2480, 0x2800, 0x2880, 0x2c00, 0x2c80};

TEST(MuifliDisplayer, FillsExactlyItsTwoPartsAndTheBugColourEntries) {
    std::vector<uint8_t> image(65536, untouched);
    copy_muifli_displayer(image.data());
    auto at = [&](int address) { return image[static_cast<size_t>(address - image_base)]; };
    for (int address = image_base; address < image_base + 65536; ++address) {
        if (address >= 0x3000 && address < 0x3300)
            ASSERT_EQ(at(address), muifli_displayer::part1_bytes[address - 0x3000]) << std::hex << address;
        else if (address >= 0xb000 && address < 0xb300)
            ASSERT_EQ(at(address), muifli_displayer::part2_bytes[address - 0xb000]) << std::hex << address;
        else
            ASSERT_EQ(at(address), untouched) << std::hex << address;
    }
    EXPECT_EQ(at(0x3000), 0x78);  // SEI

    // bug_colour goes to the entries of $D021 and $D027..$D02F: addresses
    // $31F1 and $31F7..$31FF, file offsets $10F3 and $10F9..$1101.
    const std::vector<uint8_t> before = image;
    write_muifli_bug_colour(image.data(), 9);
    for (size_t i = 0; i < image.size(); ++i) {
        const int file_offset = static_cast<int>(i) + 2;
        const bool entry = file_offset == 0x10f3 || (file_offset >= 0x10f9 && file_offset <= 0x1101);
        ASSERT_EQ(image[i], entry ? 9 : before[i]) << std::hex << file_offset;
    }
}

TEST(MuifliDisplayer, RegisterTableShowsAllColumnsWithTheSpritesOverTheirStrips) {
    const uint8_t* vic = muifli_displayer::part1_bytes + (0x31d0 - 0x3000);
    // Horizontal scroll 0: sprite 0 (double width) at X 0 covers x 0..23 of
    // the picture, sprite s + 1 at 48 + 48s strip s (x 24 + 48s ..).
    for (int s = 0; s < 7; ++s) {
        EXPECT_EQ(vic[2 * s] + ((vic[0x10] >> s) & 1) * 256, 48 * s) << "sprite " << s;
        EXPECT_EQ(vic[2 * s + 1], 43) << "sprite " << s;
    }
    const std::pair<int, int> register_value[] = {
        {0x10, 0x40}, {0x11, 0x78}, {0x12, 41},   {0x15, 0x7f}, {0x16, 0x08}, {0x17, 0x00}, {0x18, 0x14},
        {0x1a, 0x01}, {0x1b, 0xff}, {0x1c, 0x00}, {0x1d, 0xff}, {0x20, 0x00}, {0x21, 0x00},
    };
    for (const auto& [reg, value] : register_value) EXPECT_EQ(vic[reg], value) << std::hex << reg;
    for (int reg = 0x22; reg < 0x30; ++reg) EXPECT_EQ(vic[reg], 0) << std::hex << reg;
}

// ---------------------------------------------------------------- start-up

// The C64 after SYS 12288: the file at $2100, everything else junk.
Mos6502 started(const SyntheticMui& mui, uint32_t junk) {
    Mos6502 cpu;
    for (auto& byte : cpu.memory) {
        junk = junk * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(junk >> 24);
    }
    for (size_t i = 2; i < mui.file.size(); ++i) cpu.memory[0x2100 + i - 2] = static_cast<uint8_t>(mui.file[i]);
    cpu.pc = 0x3000;
    cpu.s = 0xf6;
    EXPECT_TRUE(kolvane_test::run_to_idle_loop(cpu, 5000000)) << cpu.problem;
    return cpu;
}

struct SlotCase {
    int slots[2];
};
const SlotCase slot_cases[] = {{{7, 0}}, {{0, 7}}, {{3, 5}}, {{1, 6}}};

TEST(MuifliDisplayerStartUp, MovesFrame1sTopBackAndPreparesBothFrames) {
    for (const SlotCase& sc : slot_cases) {
        const SyntheticMui mui = kolvane_test::make_synthetic_mui(sc.slots[0], sc.slots[1], 99);
        const Mos6502 one = started(mui, 3);
        const Mos6502 two = started(mui, 4);
        auto want = [&](int address) { return mui.memory[static_cast<size_t>(address)]; };
        // The 42 pages $CD00..$F6FF are frame 1's again (the interpreter has
        // no I/O area: the VIC and CIA registers lie in its RAM).
        for (int a = 0xcd00; a < 0xf700; ++a) {
            if (a < 0xd000 || a >= 0xe000) {
                ASSERT_EQ(one.memory[static_cast<size_t>(a)], want(a)) << std::hex << a;
            }
        }
        // Pair 64 is shown from a copy of lower screen 0's row 16 and
        // pointers at the start of each lower bank; the screens above the
        // picture point every sprite at block 0.
        for (int f = 0; f < 2; ++f) {
            const int base = 0x8000 * f;
            for (int i = 0; i < 40; ++i)
                EXPECT_EQ(one.memory[static_cast<size_t>(base + 0x0280 + i)], want(base + 0x2280 + i));
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(one.memory[static_cast<size_t>(base + 0x03f8 + i)], want(base + 0x23f8 + i));
                EXPECT_EQ(one.memory[static_cast<size_t>(base + 0x7ff8 + i)], 0);
            }
        }
        // The interrupts start with frame 0's first stage, $3200; the
        // KERNAL ROM and I/O are in; the VIC registers are the table's.
        EXPECT_EQ(one.memory[0x0314] | one.memory[0x0315] << 8, 0x3200);
        EXPECT_EQ(one.memory[0x01], 0x36);
        EXPECT_EQ(one.memory[0x02], 0xf8);
        EXPECT_EQ(one.memory[0xdc0d], 0x01);  // CIA 1: no timer interrupt
        for (int reg = 0; reg < 0x30; ++reg) {
            if (reg == 0x19) continue;  // acknowledged
            const int table = 0x31d0 + reg;
            EXPECT_EQ(one.memory[static_cast<size_t>(0xd000 + reg)], static_cast<uint8_t>(mui.file[static_cast<size_t>(table - 0x2100 + 2)]))
                << std::hex << reg;
        }
        EXPECT_EQ(one.memory[0xd021], mui.bug_colour);
        EXPECT_EQ(one.memory[0xd027], mui.bug_colour);

        // Where the start-up writes, and that nothing of what the file
        // leaves out changes what it writes.
        const std::pair<int, int> allowed[] = {
            {0x0002, 0x0002}, {0x00f0, 0x00fe}, {0x0100, 0x01ff}, {0x0280, 0x02a7}, {0x0314, 0x0314},
            {0x0315, 0x0315}, {0x0340, 0x034f}, {0x03f8, 0x03ff}, {0x1000, 0x209f}, {0x7ff8, 0x7fff},
            {0x8280, 0x82a7}, {0x83f8, 0x83ff}, {0x9000, 0xa09f}, {0xcd00, 0xf6ff}, {0xfff8, 0xffff},
            {0x0001, 0x0001}, {0xd000, 0xd02f}, {0xdc0d, 0xdc0d}, {0xdd02, 0xdd02},
        };
        for (uint16_t address : one.writes) {
            bool ok = false;
            for (const auto& [lo, hi] : allowed) ok |= address >= lo && address <= hi;
            ASSERT_TRUE(ok) << std::hex << address;
        }
        EXPECT_EQ(one.writes, two.writes);
        for (uint16_t address : one.writes) {
            if (address >= 0x200 && (address < 0xdc00 || address >= 0xde00)) {
                ASSERT_EQ(one.memory[address], two.memory[address]) << std::hex << address;
            }
        }
    }
}

// ---------------------------------------------------------------- one frame, cycle by cycle

// A write of the CPU: raster line, cycle 1..63, address, value.
struct Write {
    int line;
    int cycle;
    int address;
    int value;
};

// The bus of a PAL C64 while the picture is shown: 63 cycles a line; the
// VIC takes it (BA low, the CPU stops at its next read, writes go on) for
// the DMA of sprites 0..6 from cycle 55 of every line from raster 43 on to
// cycle 8 of the next line, and on a bad line (raster 48..247, YSCROLL equal
// to the raster's low three bits, the $D011 value written up to the cycle
// before) in cycles 12..54.
struct Bus {
    int line;
    int cycle;
    int d011 = 0x10;

    bool vic_has_the_bus() const {
        const bool sprites = (cycle >= 55 && line >= 43 && line <= 254) || (cycle <= 8 && line >= 44 && line <= 255);
        const bool bad_line = line >= 0x30 && line <= 0xf7 && (d011 & 7) == (line & 7) && cycle >= 12 && cycle <= 54;
        return sprites || bad_line;
    }
    void next() {
        if (++cycle > 63) {
            cycle = 1;
            ++line;
        }
    }
};

// The read (r) and write (w) cycles of each opcode the displayer runs
// during a frame; taken branches and page crossings add their cycles below.
std::string cycles_of(int op) {
    switch (op) {
    case 0xa9: case 0xa2: case 0xa0: case 0xea: case 0xba: case 0x8a: case 0x18: case 0x38: case 0x69:
    case 0xe9: case 0xaa: case 0x9a: case 0x58: case 0xd0:
        return "rr";
    case 0x24: return "rrr";
    case 0x4c: return "rrr";
    case 0xad: return "rrrr";
    case 0x8d: case 0x8e: case 0x8c: case 0x8f: return "rrrw";
    case 0x99: return "rrrrw";
    case 0x0e: case 0xee: return "rrrrww";
    case 0x20: return "rrrwwr";
    case 0x60: return "rrrrrr";
    default: return "";
    }
}

// Runs the interrupt routine from `start_line`/`start_cycle` until it jumps
// to the KERNAL's interrupt exit; returns the writes it makes.
std::vector<Write> run_frame(Mos6502& cpu, int start_line, int start_cycle) {
    Bus bus{start_line, start_cycle};
    std::vector<Write> writes;
    for (long n = 0; n < 100000 && cpu.pc != 0xea81; ++n) {
        const int pc = cpu.pc;
        const int op = cpu.memory[static_cast<size_t>(pc)];
        std::string pattern = cycles_of(op);
        if (pattern.empty()) {
            ADD_FAILURE() << "opcode " << std::hex << op << " at " << pc << " not timed";
            return writes;
        }
        const size_t before = cpu.writes.size();
        if (!kolvane_test::step(cpu)) {
            ADD_FAILURE() << cpu.problem;
            return writes;
        }
        if (op == 0xd0 && cpu.pc != pc + 2) pattern += (cpu.pc & 0xff00) == ((pc + 2) & 0xff00) ? "r" : "rr";
        int write_cycle = 0, write_line = 0, stopped_writes = 0;
        for (char kind : pattern) {
            if (kind == 'r') {
                while (bus.vic_has_the_bus()) bus.next();
                stopped_writes = 0;
            } else {
                if (bus.vic_has_the_bus() && ++stopped_writes > 3) ADD_FAILURE() << "more than three writes with BA low";
                write_line = bus.line;
                write_cycle = bus.cycle;
            }
            bus.next();
        }
        for (size_t w = before; w < cpu.writes.size(); ++w) {
            const int address = cpu.writes[w];
            if (address >= 0x100 && address < 0x200) continue;  // the stack
            writes.push_back({write_line, write_cycle, address, cpu.memory[static_cast<size_t>(address)]});
            if (address == 0xd011) bus.d011 = cpu.memory[0xd011];
        }
    }
    EXPECT_EQ(cpu.pc, 0xea81);
    return writes;
}

const Write* find(const std::vector<Write>& writes, int line, int address) {
    for (const Write& w : writes)
        if (w.line == line && w.address == address) return &w;
    return nullptr;
}

// The $D018 value of line pair q (1..99): upper screen 7 - (q mod 8), lower
// screen q mod 4, from 84 on (q + 1) mod 4.
int screen_selection(int q) {
    if (q < 64) return 16 * (7 - q % 8) + 8;
    return 16 * (8 + (q < 84 ? q % 4 : (q + 1) % 4)) + 8;
}

// Both frames' interrupts, entered in cycle 39 or 40 of raster 42 (the
// jitter the NOPs of the first stage leave).
class MuifliDisplayerFrame : public testing::TestWithParam<int> {};

TEST_P(MuifliDisplayerFrame, EveryWriteLandsInItsLineAndCycle) {
    const int entry_cycle = GetParam();
    for (const SlotCase& sc : slot_cases) {
        const SyntheticMui mui = kolvane_test::make_synthetic_mui(sc.slots[0], sc.slots[1], 7);
        Mos6502 cpu = started(mui, 5);
        // The KERNAL ROM's interrupt exit at $EA81: PLA, TAY, PLA, TAX, PLA, RTI.
        const uint8_t exit[6] = {0x68, 0xa8, 0x68, 0xaa, 0x68, 0x40};
        for (int i = 0; i < 6; ++i) cpu.memory[static_cast<size_t>(0xea81 + i)] = exit[i];
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE("slots " + std::to_string(sc.slots[0]) + "/" + std::to_string(sc.slots[1]) + ", frame " + std::to_string(f));
            const int base = 0x8000 * f;
            auto file = [&](int address) { return mui.memory[static_cast<size_t>(base + address)]; };
            // The first stage arms the second for raster 42 and waits.
            cpu.memory[0xdd00] = 0x3f;
            ASSERT_EQ(cpu.memory[0x0314] | cpu.memory[0x0315] << 8, base + 0x3200);
            kolvane_test::kernal_interrupt(cpu);
            for (int i = 0; i < 100 && (cpu.p & 0x04); ++i) ASSERT_TRUE(kolvane_test::step(cpu)) << cpu.problem;
            ASSERT_EQ(cpu.memory[0xd012], 42);
            ASSERT_TRUE(kolvane_test::step(cpu));
            ASSERT_EQ(cpu.memory[static_cast<size_t>(cpu.pc)], 0xea);
            kolvane_test::kernal_interrupt(cpu);
            const std::vector<Write> writes = run_frame(cpu, 42, entry_cycle);

            // Sprites 0..6 start their first run at raster 43; the
            // synchronising store ends in cycle 54 or 55 of raster 43, after
            // which the record 0 colours follow from cycle 9 of raster 44.
            for (int s = 0; s < 7; ++s) {
                const Write* y43 = find(writes, 42, 0xd001 + 2 * s);
                if (!y43) y43 = find(writes, 43, 0xd001 + 2 * s);
                ASSERT_TRUE(y43) << s;
                EXPECT_EQ(y43->value, 43);
                EXPECT_TRUE(y43->line == 42 || y43->cycle < 55);
            }
            const Write* sync = find(writes, 43, 0xd028);
            ASSERT_TRUE(sync);
            EXPECT_EQ(sync->cycle, 54 + (entry_cycle - 39));
            const Write* colour1 = find(writes, 44, 0xd029);
            ASSERT_TRUE(colour1);
            EXPECT_EQ(colour1->cycle, 16);
            for (int s = 0; s < 6; ++s) {
                const Write* w = s == 0 ? sync : find(writes, 44, 0xd028 + s);
                ASSERT_TRUE(w);
                EXPECT_EQ(w->value, file(colour_table[s]));
            }
            // The upper bank and the screen above the picture at raster 42.
            const Write* bank = find(writes, 42, 0xdd00);
            ASSERT_TRUE(bank);
            EXPECT_EQ(bank->value, f == 0 ? 0x02 : 0x00);
            // The sprite crunch: Y expansion on in raster 45, off in cycle
            // 15 of raster 46 and on again; line 0's screen at raster 47.
            std::vector<Write> expand;
            for (const Write& w : writes)
                if (w.address == 0xd017) expand.push_back(w);
            ASSERT_EQ(expand.size(), 4u);
            EXPECT_EQ(expand[0].line, 45);
            EXPECT_EQ(expand[0].value, 0xff);
            EXPECT_EQ(expand[1].line, 46);
            EXPECT_EQ(expand[1].cycle, 15);
            EXPECT_EQ(expand[1].value, 0);
            EXPECT_EQ(expand[2].line, 46);
            EXPECT_EQ(expand[2].value, 0xff);
            EXPECT_EQ(expand[3].line, 248);
            EXPECT_EQ(expand[3].value, 0);
            const Write* first_pair = find(writes, 47, 0xd018);
            ASSERT_TRUE(first_pair);
            EXPECT_EQ(first_pair->value, 0x78);
            // The second run's Y, after the first run has started.
            for (int s = 0; s < 7; ++s) {
                int count = 0;
                for (const Write& w : writes)
                    if (w.address == 0xd001 + 2 * s && w.value == 170) {
                        EXPECT_TRUE(w.line >= 44 && w.line < 170) << w.line;
                        ++count;
                    }
                EXPECT_EQ(count, 1) << "sprite " << s;
            }

            // Line pair x: its bad line forced in cycle 14 of raster 48 + 2x
            // (x mod 4 = 0: in cycle 12, before the row counter is reset in
            // cycle 14), then the block of record x + 1 in raster 49 + 2x.
            std::vector<int> third_run(7, 0);
            for (int x = 0; x < 100; ++x) {
                SCOPED_TRACE("pair " + std::to_string(x));
                const int q = x + 1, line = 48 + 2 * x;
                const Write* d011 = find(writes, line, 0xd011);
                ASSERT_TRUE(d011);
                EXPECT_EQ(d011->value, 0x38 + 2 * (x % 4));
                EXPECT_EQ(d011->cycle, x % 4 ? 14 : 12);
                // Strip k's colour (or a re-arm) in cycle 14 + 6k, ahead of
                // the beam, which reaches the strip at about cycle 20 + 6k.
                std::vector<Write> block;
                for (const Write& w : writes)
                    if (w.line == line + 1) block.push_back(w);
                ASSERT_EQ(block.size(), 8u);
                for (int k = 0; k < 6; ++k) {
                    const Write& w = block[static_cast<size_t>(k)];
                    EXPECT_EQ(w.cycle, 14 + 6 * k) << "strip " << k;
                    if (w.address == 0xd028 + k) {
                        EXPECT_EQ(w.value & 15, file(colour_table[k] + q)) << "strip " << k;
                    } else {
                        // a re-arm slot: the strip's colour is the previous record's
                        ASSERT_EQ(w.value, 212) << "strip " << k;
                        ASSERT_TRUE(w.address >= 0xd001 && w.address <= 0xd00d && w.address % 2);
                        const int e = (w.address - 0xd001) / 2;
                        EXPECT_EQ(file(0x4fe0 + e), q);
                        EXPECT_EQ(file(0x4fe8 + e), 6 + 5 * k);
                        EXPECT_EQ(file(colour_table[k] + q), file(colour_table[k] + q - 1));
                        ++third_run[static_cast<size_t>(e)];
                    }
                }
                const Write* screen = find(writes, line + 1, x == 63 ? 0xdd00 : 0xd018);
                ASSERT_TRUE(screen);
                if (x == 63) {
                    // the lower bank, just after the last bitmap fetch of
                    // line 127 and before the sprite pointers of line 128
                    EXPECT_EQ(screen->cycle, 56);
                    EXPECT_EQ(screen->value, f == 0 ? 0x03 : 0x01);
                } else {
                    EXPECT_EQ(screen->cycle, 48);
                    EXPECT_EQ(screen->value & 0xf8, q == 100 ? 0xf8 : screen_selection(q));
                }
                const Write& last = block[x == 63 ? 6 : 7];
                EXPECT_EQ(last.cycle, x == 63 ? 50 : 54);
                if (last.address == 0xd01c) {
                    EXPECT_EQ(last.value, file(0x3300 + q));
                } else {
                    // a sprite without a slot gets its third run here
                    ASSERT_EQ(last.value, 212);
                    const int e = (last.address - 0xd001) / 2;
                    EXPECT_EQ(file(0x4fe8 + e), 0);
                    EXPECT_TRUE(q >= 62 && q <= 82);
                    ++third_run[static_cast<size_t>(e)];
                }
            }
            // Every sprite starts its third run at raster 212 (its Y written
            // in lines 171..211, after its second run has started).
            for (int e = 0; e < 7; ++e) EXPECT_EQ(third_run[static_cast<size_t>(e)], 1) << "sprite " << e;
            // After the picture: text mode with 24 rows (the border stays
            // open), then the exit; the other frame's first stage is next.
            const Write* tail = find(writes, 248, 0xd011);
            ASSERT_TRUE(tail);
            EXPECT_EQ(tail->value, 0x10);
            EXPECT_EQ(cpu.memory[0xd012], 41);
            EXPECT_EQ(cpu.memory[0x0314] | cpu.memory[0x0315] << 8, f == 0 ? 0xb200 : 0x3200);
            // The exit returns through the first stage's frame to the idle loop.
            ASSERT_TRUE(kolvane_test::run_to_idle_loop(cpu, 100)) << cpu.problem;
            EXPECT_EQ(cpu.s, 0xf6);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EntryCycle, MuifliDisplayerFrame, testing::Values(39, 40));

}  // namespace
