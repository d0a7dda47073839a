// The cruncher and the self-starting program: every image packed is
// unpacked by the assembled 6502 decruncher in the interpreter, byte for
// byte, within 3 s of C64 time, touching nothing but the image and its own
// few bytes; and by the reference decruncher.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "pack/crunch.h"
#include "displayer/decruncher_coded_high_layout.h"
#include "displayer/decruncher_coded_layout.h"
#include "displayer/decruncher_plain_high_layout.h"
#include "displayer/decruncher_plain_layout.h"
#include "pack/program.h"
#include "support/mos6502.h"
#include "support/run_tool.h"

using namespace kolvane;
using kolvane_test::Mos6502;

namespace {

constexpr long pal_cycles_per_second = 985248;
constexpr int displayer_entry = 0x3000;
// The zero page the decruncher works in: the displayers' own, which they
// set up themselves.
constexpr int work_zero_page = 0xf0;
constexpr int vic_control1 = 0xd011;

struct Unpacked {
    std::vector<uint8_t> image;
    long cycles = 0;
    std::string problem;
};

// Loads the program at $0801 over memory filled with a pattern, starts it
// where the BASIC line's SYS points and runs it until it jumps to the
// displayer. Checks on the way that it writes only the image, its own
// bytes, the literal table of a coded form above the image, the
// displayers' zero page $F0..$FE, the processor port, the stack and
// $D011 (the screen off, so that no bad line takes cycles the count does
// not know of), and that it leaves the port, the stack and the interrupt
// flag as it found them.
Unpacked run_program(const std::vector<uint8_t>& file, int load_address, size_t size) {
    Unpacked out;
    Mos6502 cpu;
    for (size_t i = 0; i < cpu.memory.size(); ++i) cpu.memory[i] = static_cast<uint8_t>(i * 7 + 3);
    cpu.memory[0x01] = 0x37;
    const int program_load = file[0] | file[1] << 8;
    EXPECT_EQ(program_load, 0x0801);
    for (size_t i = 2; i < file.size(); ++i) cpu.memory[program_load + i - 2] = file[i];

    // "10 SYS2061": link, line number, SYS token, the digits, end of line.
    const std::string line(cpu.memory.begin() + 0x0805, cpu.memory.begin() + 0x080a);
    EXPECT_EQ(line, "\x9e" "2061");
    EXPECT_EQ(cpu.memory[0x080a], 0);
    const std::array<uint8_t, 65536> before = cpu.memory;
    static_assert(decruncher_plain::sys_address == decruncher_coded_high::sys_address);
    cpu.pc = decruncher_plain::sys_address;
    cpu.s = 0xf6;
    cpu.p = 0x20;  // as BASIC's SYS leaves it: interrupts allowed
    if (!kolvane_test::run_to(cpu, displayer_entry, 100'000'000)) {
        out.problem = cpu.problem.empty() ? "the displayer was not reached" : cpu.problem;
        return out;
    }
    for (uint16_t a : cpu.writes) {
        const bool image = a >= load_address && a < load_address + static_cast<long>(size);
        const bool own = a >= program_load && a < program_load + static_cast<long>(file.size()) - 2;
        const bool table = (a >= decruncher_coded::table_start && a < decruncher_coded::table_end) ||
                           (a >= decruncher_coded_high::table_start && a < decruncher_coded_high::table_end);
        const bool kept = a == 0x01 || (a >= work_zero_page && a <= 0xfe) || (a >= 0x100 && a < 0x200);
        const bool screen = a == vic_control1;
        if (!image && !own && !kept && !table && !screen) {
            out.problem = "wrote $" + std::to_string(a);
            return out;
        }
    }
    if (cpu.memory[vic_control1] & 0x10) out.problem = "left the screen on while unpacking";
    if (cpu.memory[0x01] != before[0x01]) out.problem = "did not restore the processor port";
    if (cpu.s != 0xf6) out.problem = "left the stack at " + std::to_string(cpu.s);
    if (cpu.p & 0x04) out.problem = "left interrupts disabled";
    out.image.assign(cpu.memory.begin() + load_address, cpu.memory.begin() + load_address + static_cast<long>(size));
    out.cycles = cpu.cycles;
    return out;
}

// Packs, checks the reference decruncher and then the program.
void check_round_trip(const std::vector<uint8_t>& image, int load_address, const char* what) {
    SCOPED_TRACE(what);
    const std::vector<uint8_t> stream = crunch(image.data(), image.size());
    const Decrunched plain = decrunch(stream, image.size());
    EXPECT_EQ(plain.image, image);
    for (bool classes : {false, true})
        for (size_t coded_top : {size_t{0}, image.size() + 1, image.size() / 2 + 1})
            EXPECT_EQ(decrunch(crunch(image.data(), image.size(), 0, coded_top, classes), image.size(), coded_top, classes).image,
                      image)
                << coded_top << (classes ? " with offset classes" : "");

    const PictureProgram program = build_picture_program(image.data(), image.size(), load_address, displayer_entry);
    ASSERT_EQ(program.problem, "");
    // The program's stream: the smallest of the plain and the coded ones
    // that unpack within the time.
    const std::vector<uint8_t>& packed = program.stream;
    const size_t in_file = packed.size() - (program.offset_classes ? 48 : 0);
    ASSERT_LE(in_file, program.file.size());
    EXPECT_TRUE(std::equal(packed.begin(), packed.begin() + static_cast<long>(in_file),
                           program.file.end() - static_cast<long>(in_file)));
    EXPECT_EQ(decrunch(packed, image.size(), program.coded_top, program.offset_classes).image, image);
    const int plain_size = load_address + static_cast<long>(image.size()) > decruncher_coded::table_start
                               ? decruncher_plain_high::program_size
                               : decruncher_plain::program_size;
    if (plain.cycles <= 2.85 * pal_cycles_per_second) {
        EXPECT_LE(program.file.size(), 2 + plain_size + stream.size());
    }
    const Unpacked unpacked = run_program(program.file, load_address, image.size());
    ASSERT_EQ(unpacked.problem, "");
    ASSERT_EQ(unpacked.image.size(), image.size());
    for (size_t i = 0; i < image.size(); ++i)
        ASSERT_EQ(unpacked.image[i], image[i]) << "at $" << std::hex << load_address + i;
    EXPECT_LE(unpacked.cycles, 3 * pal_cycles_per_second);
    // The builder's own count of the 6502 routine's time stays close.
    const long counted = decrunch(packed, image.size(), program.coded_top, program.offset_classes).cycles;
    EXPECT_NEAR(static_cast<double>(counted), static_cast<double>(unpacked.cycles), 0.03 * unpacked.cycles + 100);
    std::printf("[ %s ] %zu bytes -> %s%s program of %zu bytes, unpacked in %ld cycles (%.2f s), counted %ld\n", what,
                image.size(), program.coded_top ? "coded" : "plain", program.offset_classes ? " classes" : "",
                program.file.size(), unpacked.cycles,
                static_cast<double>(unpacked.cycles) / pal_cycles_per_second, counted);
}

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(random());
    return v;
}

// The sizes of .nuf and .mui images, and their load addresses.
constexpr size_t nuf_size = 23040, mui_size = 44032;

// Several full packings of every program form: slow under the sanitizers,
// so it runs with the slow tests.
TEST(PackSlow, WorstCasesRoundTrip) {
    check_round_trip(std::vector<uint8_t>(nuf_size, 0), 0x2000, "all zero, .nuf size");
    check_round_trip(std::vector<uint8_t>(mui_size, 0), 0x2100, "all zero, .mui size");
    check_round_trip(random_bytes(nuf_size, 1), 0x2000, "random, .nuf size");
    check_round_trip(random_bytes(mui_size, 2), 0x2100, "random, .mui size");

    std::vector<uint8_t> run_at_end = random_bytes(mui_size, 3);
    std::fill(run_at_end.end() - 20000, run_at_end.end(), 0xaa);
    check_round_trip(run_at_end, 0x2100, "random, then a run of 20000 at the end");
    std::vector<uint8_t> run_at_start = random_bytes(nuf_size, 4);
    std::fill(run_at_start.begin(), run_at_start.begin() + 9000, 0);
    check_round_trip(run_at_start, 0x2000, "a run of 9000 at the start, then random");

    // Repeats at every distance class and length, and 256-byte edges.
    std::vector<uint8_t> pattern = random_bytes(nuf_size, 5);
    std::mt19937 random(6);
    for (size_t at = 300; at + 600 < pattern.size(); at += 300 + random() % 700) {
        const size_t offset = 1 + random() % std::min<size_t>(at, 20000);
        const size_t length = 2 + random() % 600;
        for (size_t k = 0; k < length; ++k) pattern[at + k] = pattern[at + k - offset];
    }
    check_round_trip(pattern, 0x2000, "random with copies at random distances");

    // Random, with short copies from close by: offsets that classes fitted
    // to them say in fewer bits than gamma and a byte do.
    std::vector<uint8_t> near = random_bytes(nuf_size, 13);
    for (size_t at = 40; at + 16 < near.size(); at += 8 + random() % 24) {
        const size_t offset = 1 + random() % 24, length = 3 + random() % 6;
        for (size_t k = 0; k < length; ++k) near[at + k] = near[at + k - offset];
    }
    check_round_trip(near, 0x2000, "random with short copies from close by");
    EXPECT_TRUE(build_picture_program(near.data(), near.size(), 0x2000, displayer_entry).offset_classes);

    // Few distinct values at random: thousands of short tokens, whose plain
    // parse would take longer than 3 s to unpack; the builder parses again
    // with a price on every token.
    std::vector<uint8_t> short_tokens = random_bytes(mui_size, 7);
    for (uint8_t& b : short_tokens) b &= 0x11;
    EXPECT_GT(decrunch(crunch(short_tokens.data(), mui_size), mui_size).cycles, 3 * pal_cycles_per_second);
    check_round_trip(short_tokens, 0x2100, "four values at random, .mui size");

    // Literals of a skewed spread, the coded form's case; below and above
    // the BASIC ROM's addresses.
    for (const auto& [load, where] : {std::pair<int, const char*>{0x2000, "$2000"}, {0xb000, "$B000"}}) {
        std::vector<uint8_t> skewed = random_bytes(6000, 11);
        for (uint8_t& b : skewed)
            if (b < 0xc0) b &= 0x1f;
        check_round_trip(skewed, load, (std::string("skewed literals at ") + where).c_str());
        EXPECT_GT(build_picture_program(skewed.data(), skewed.size(), load, displayer_entry).coded_top, 0u);
        // With short copies from close by too: coded, offsets in classes.
        for (size_t at = 40; at + 16 < skewed.size(); at += 8 + random() % 24) {
            const size_t offset = 1 + random() % 24, length = 3 + random() % 6;
            for (size_t k = 0; k < length; ++k) skewed[at + k] = skewed[at + k - offset];
        }
        check_round_trip(skewed, load, (std::string("skewed literals and short copies at ") + where).c_str());
        const PictureProgram both = build_picture_program(skewed.data(), skewed.size(), load, displayer_entry);
        EXPECT_GT(both.coded_top, 0u);
        EXPECT_TRUE(both.offset_classes);
    }
    // Too many to be coded in time: one run, its top pages coded, the
    // rest plain.
    std::vector<uint8_t> long_run = random_bytes(20000, 12);
    for (uint8_t& b : long_run)
        if (b < 0x80) b &= 0x3f;
    check_round_trip(long_run, 0x2000, "a coded run going on plain");
    const size_t coded_top = build_picture_program(long_run.data(), long_run.size(), 0x2000, displayer_entry).coded_top;
    EXPECT_GT(coded_top, 256u);
    EXPECT_LT(coded_top, long_run.size() - 256);

    for (size_t n : {1, 2, 3, 255, 256, 257})
        check_round_trip(random_bytes(n, static_cast<unsigned>(n)), 0x2000, ("random, " + std::to_string(n) + " bytes").c_str());
}

// The builder tries its packings several at a time on the workers, and
// guesses which it will need: the program is the same for any number.
void check_same_for_any_workers(const std::vector<uint8_t>& image, int load_address) {
    const PictureProgram alone = build_picture_program(image.data(), image.size(), load_address, displayer_entry);
    ASSERT_EQ(alone.problem, "");
    for (int n : {1, 3, 8}) {
        WorkerPool workers;
        workers.start(n);
        const PictureProgram shared =
            build_picture_program(image.data(), image.size(), load_address, displayer_entry, &workers);
        EXPECT_EQ(shared.file, alone.file) << n << " workers";
        EXPECT_EQ(shared.coded_top, alone.coded_top) << n << " workers";
    }
}

// A binary search for the coded part's lowest page.
TEST(Pack, SameProgramForAnyNumberOfWorkers) {
    std::vector<uint8_t> long_run = random_bytes(20000, 12);
    for (uint8_t& b : long_run)
        if (b < 0x80) b &= 0x3f;
    check_same_for_any_workers(long_run, 0x2000);
}

// A search for the price on tokens too: four values at random, whose plain
// parse takes longer than 3 s to unpack.
TEST(PackSlow, SameProgramForAnyNumberOfWorkers) {
    std::vector<uint8_t> short_tokens = random_bytes(mui_size, 7);
    for (uint8_t& b : short_tokens) b &= 0x11;
    check_same_for_any_workers(short_tokens, 0x2100);
}

// The literal codes the decruncher can walk: at most 15 bits, fewer than
// 256 codes of one length, a prefix code (Kraft's sum at most 1), a code
// for every value that comes and none for the others.
TEST(Pack, LiteralCodesFitTheDecruncher) {
    struct Case {
        const char* what;
        std::array<uint64_t, 256> counts;
    };
    std::vector<Case> cases;
    std::array<uint64_t, 256> counts{};
    counts.fill(5);
    cases.push_back({"all 256 values alike", counts});
    counts.fill(0);
    counts[0x42] = 9;
    cases.push_back({"one value", counts});
    counts[0x43] = counts[0x44] = counts[0x45] = counts[0x46] = 1;
    counts[0x42] = 1000;
    cases.push_back({"lengths 1 and 3 by Huffman's, none of 2", counts});
    for (int v = 0x47; v < 0x4f; ++v) counts[static_cast<size_t>(v)] = 1;
    counts[0x43] = counts[0x44] = counts[0x45] = counts[0x46] = 300;
    cases.push_back({"lengths 1, 3, 4, 5 and 8 by Huffman's, none of 2, 6 and 7", counts});
    for (int v = 0x43; v < 0x4f; ++v) counts[static_cast<size_t>(v)] = 0;
    counts[0x42] = 9;
    for (int v = 0; v < 40; ++v) counts[static_cast<size_t>(v)] = uint64_t{1} << std::min(v, 39);
    cases.push_back({"doubling counts, too long for Huffman's own", counts});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LiteralCode code = literal_code(c.counts);
        std::array<int, 16> per_length{};
        double kraft = 0;
        for (int v = 0; v < 256; ++v) {
            const int l = code.length[static_cast<size_t>(v)];
            EXPECT_EQ(l > 0, c.counts[static_cast<size_t>(v)] > 0) << v;
            EXPECT_LE(l, max_code_length);
            if (l == 0) continue;
            ++per_length[static_cast<size_t>(l)];
            kraft += 1.0 / (1 << l);
        }
        EXPECT_LE(kraft, 1.0);
        for (int n : per_length) EXPECT_LT(n, 256);
        // Codes of every length from the shortest to the longest.
        const auto first = std::find_if(per_length.begin() + 1, per_length.end(), [](int n) { return n > 0; });
        const auto last = std::find_if(per_length.rbegin(), per_length.rend(), [](int n) { return n > 0; }).base();
        EXPECT_EQ(std::count(first, last, 0), 0);
        // Canonical: the codes of a length are consecutive numbers, below
        // every longer code's prefix.
        const std::array<uint32_t, 256> codes = canonical_codes(code);
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                const int la = code.length[static_cast<size_t>(a)], lb = code.length[static_cast<size_t>(b)];
                if (a == b || la == 0 || lb == 0 || la > lb) continue;
                EXPECT_NE(codes[static_cast<size_t>(b)] >> (lb - la), codes[static_cast<size_t>(a)]) << a << " " << b;
            }
    }
}

TEST(Pack, DamagedStreamsAreRefused) {
    const std::vector<uint8_t> image = random_bytes(1000, 7);
    for (bool classes : {false, true}) {
        std::vector<uint8_t> stream = crunch(image.data(), image.size(), 0, 0, classes);
        EXPECT_TRUE(decrunch(stream, image.size() + 1, 0, classes).image.empty());
        EXPECT_TRUE(decrunch(stream, image.size() - 1, 0, classes).image.empty());
        EXPECT_FALSE(decrunch(stream, image.size(), 0, !classes).image == image);
        stream.erase(stream.begin());  // the end marker's last bits
        EXPECT_TRUE(decrunch(stream, image.size(), 0, classes).image.empty());
        EXPECT_TRUE(decrunch({}, 10, 0, classes).image.empty());
    }
}

TEST(Pack, ImagesThatCannotBeUnpackedInPlaceAreRefused) {
    // An image that starts below the end of the program cannot be written
    // without overwriting the stream before it is read.
    const std::vector<uint8_t> image = random_bytes(4000, 8);
    EXPECT_NE(build_picture_program(image.data(), image.size(), 0x0880, displayer_entry).problem, "");
    // Nor can a program reach the I/O area.
    const std::vector<uint8_t> huge = random_bytes(0xd000 - 0x0900, 9);
    EXPECT_NE(build_picture_program(huge.data(), huge.size(), 0x0a00, displayer_entry).problem, "");
}

class PackPhotoSlow : public ::testing::TestWithParam<const char*> {};

// Real pictures, converted by the program with --prg: the program unpacks
// into exactly the .nuf file's memory image.
TEST_P(PackPhotoSlow, ProgramUnpacksTheNufFile) {
    using namespace kolvane_test;
    const std::string dir = make_temp_dir();
    const ToolRun run = run_kolvane({picture_path(GetParam()), "-o", dir + "/pic.nuf", "--prg", "--dither", "--shutup"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string nuf = read_file(dir + "/pic.nuf");
    const std::string prg = read_file(dir + "/pic.prg");
    ASSERT_EQ(nuf.size(), 23042u);
    const std::vector<uint8_t> image(nuf.begin() + 2, nuf.end());
    const std::vector<uint8_t> file(prg.begin(), prg.end());
    const Unpacked unpacked = run_program(file, 0x2000, image.size());
    ASSERT_EQ(unpacked.problem, "");
    EXPECT_TRUE(unpacked.image == image);
    EXPECT_LE(unpacked.cycles, 3 * pal_cycles_per_second);
    std::printf("[ %s ] program of %zu bytes, unpacked in %ld cycles (%.2f s)\n", GetParam(), prg.size(),
                unpacked.cycles, static_cast<double>(unpacked.cycles) / pal_cycles_per_second);
    check_round_trip(image, 0x2000, GetParam());
}

INSTANTIATE_TEST_SUITE_P(RealPhotos, PackPhotoSlow,
                         ::testing::Values("cat_320x200.bmp", "astronaut_320x200.bmp",
                                           "c64pepto_boulder_tiles_320x200.bmp"));

}  // namespace
