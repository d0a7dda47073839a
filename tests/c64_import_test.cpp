// IFLI (Gunpaint, Funpaint packed and unpacked) and DRL import: files built
// from known screens, bitmaps and colour RAM, rendered rastered and blended
// and checked pixel by pixel; the Funpaint stream; bad and short files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/c64_import.h"
#include "io/picture_files.h"
#include "support/run_tool.h"

using namespace kolvane;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint8_t E = 0x9B;  // the escape byte of the packed fixtures

// Deterministic noise, so every screen nibble, bit pair and colour-RAM
// high nibble takes many values.
Bytes noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (uint8_t& v : b) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

void put(Bytes& b, size_t at, const std::string& s) { std::memcpy(b.data() + at, s.data(), s.size()); }

// An IFLI image memory: noise, with runs in the unused parts so the packed
// form has runs to write. `gunpaint` places its magic in screen 0 and the
// Funpaint text over the first displayed screen bytes.
Bytes ifli_memory(bool gunpaint) {
    Bytes m = noise(ifli_image_size, 7);
    for (size_t i = 16192; i < 16384; ++i) m[i] = 0x11;
    for (size_t i = 33576; i < ifli_image_size; ++i) m[i] = 0;
    for (size_t i = 200; i < 230; ++i) m[i] = E;  // a run of the escape byte itself
    if (gunpaint) {
        put(m, 1000, "GUNPAINT (JZ) ");
        put(m, 0, "FUNPAINT (MT");
    }
    return m;
}

Bytes gunpaint_file(const Bytes& m) {
    Bytes f(gunpaint_file_size);
    f[0] = 0xF0;  // a Funpaint load address: the magic at 1002 decides
    f[1] = 0x3F;
    std::memcpy(&f[2], &m[0], 16384);
    std::memcpy(&f[16386], &m[16384], 1000);
    const Bytes junk = noise(24, 99);  // the unused end of the colour block
    std::memcpy(&f[17386], junk.data(), 24);
    std::memcpy(&f[17410], &m[17384], 16384);
    return f;
}

Bytes funpaint_header(uint8_t packed) {
    Bytes f = {0xF0, 0x3F};
    for (char ch : std::string("FUNPAINT (MT) ")) f.push_back(static_cast<uint8_t>(ch));
    f.push_back(packed);
    f.push_back(E);
    return f;
}

Bytes funpaint_file(const Bytes& m) {
    Bytes f = funpaint_header(0);
    f.insert(f.end(), m.begin(), m.end());
    return f;
}

// Runs of 4 and more and every escape byte become escape, count, value;
// a few empty runs are mixed in, and the last run overshoots the end.
Bytes funpaint_packed_file(const Bytes& m) {
    Bytes f = funpaint_header(1);
    f.insert(f.end(), {E, 0, 0x42});
    for (size_t i = 0; i < m.size();) {
        size_t run = 1;
        while (i + run < m.size() && m[i + run] == m[i] && run < 255) ++run;
        const bool last = i + run == m.size();
        if (run >= 4 || m[i] == E || last) {
            const size_t count = last ? std::min<size_t>(run + 30, 255) : run;
            f.insert(f.end(), {E, static_cast<uint8_t>(count), m[i]});
            i += run;
        } else {
            f.push_back(m[i++]);
        }
        if (i % 5000 < run) f.insert(f.end(), {E, 0, E});
    }
    return f;
}

Bytes drl_memory() {
    Bytes m = noise(drl_image_size, 3);
    m[drl_background] = 0xF6;
    return m;
}

Bytes drl_file(const Bytes& m) {
    Bytes f(2 + m.size());
    f[1] = 0x58;  // load address $5800
    std::memcpy(&f[2], m.data(), m.size());
    return f;
}

// Colour number of multicolour pixel k (0..159) of frame f in line y, read
// straight from the memory layouts.
int ifli_colour(const Bytes& m, int f, int k, int y) {
    const size_t frame = 17384 * static_cast<size_t>(f);
    const int c = k / 4, shift = 6 - 2 * (k % 4);
    const int bits = m[frame + 8192 + (y / 8) * 320 + c * 8 + y % 8] >> shift & 3;
    const uint8_t screen = m[frame + (y % 8) * 1024 + (y / 8) * 40 + c];
    const int colours[4] = {0, screen >> 4, screen & 15, m[16384 + (y / 8) * 40 + c] & 15};
    return colours[bits];
}

int drl_colour(const Bytes& m, int f, int k, int y) {
    const int c = k / 4, shift = 6 - 2 * (k % 4);
    const int bits = m[(f ? 10240 : 2048) + (y / 8) * 320 + c * 8 + y % 8] >> shift & 3;
    const uint8_t screen = m[1024 + (y / 8) * 40 + c];
    const int colours[4] = {m[10048] & 15, screen >> 4, screen & 15, m[(y / 8) * 40 + c] & 15};
    return colours[bits];
}

// The expected picture from the frames' colours a(k) and b(k): rastered
// a, b side by side; blended (a(k) + b(k)) / 2 and (a(k + 1) + b(k)) / 2,
// the last pixel of a line keeping a(159).
Bytes expected_picture(int (*colour)(const Bytes&, int, int, int), const Bytes& m, const Palette& p,
                       int32_t mode) {
    Bytes out(picture_bytes);
    for (int y = 0; y < 200; ++y)
        for (int k = 0; k < 160; ++k)
            for (int ch = 0; ch < 3; ++ch) {
                const int a = p.colour[colour(m, 0, k, y)][ch], b = p.colour[colour(m, 1, k, y)][ch];
                uint8_t* px = out.data() + y * picture_row_bytes + 6 * k + ch;
                if (mode == rastered) {
                    px[0] = static_cast<uint8_t>(a);
                    px[3] = static_cast<uint8_t>(b);
                } else {
                    px[0] = static_cast<uint8_t>((a + b) / 2);
                    px[3] = static_cast<uint8_t>(k < 159 ? (p.colour[colour(m, 0, k + 1, y)][ch] + b) / 2 : a);
                }
            }
    return out;
}

std::string write_temp(const Bytes& b, const std::string& name = "picture") {
    std::string path = kolvane_test::make_temp_dir() + "/" + name;
    kolvane_test::write_file(path, std::string(b.begin(), b.end()));
    return path;
}

std::unique_ptr<Converter> import_file(const std::string& path, int32_t type, int32_t mode,
                                       const Palette& dest = pepto) {
    std::unique_ptr<Converter> c(create_converter());
    c->settings.input_type = static_cast<InputType>(type);
    c->settings.import_mode = static_cast<ImportMode>(mode);
    c->settings.dest_palette = dest;
    c->settings.prepare_colours = 1;
    resolve_settings(c->settings);
    import_c64_picture(*c, path);
    return c;
}

// Index of the first differing byte, or -1.
long first_difference(const uint8_t* got, const Bytes& want) {
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i]) return static_cast<long>(i);
    return -1;
}

}  // namespace

TEST(C64Import, RendersEveryVariantPixelByPixel) {
    const Bytes gun = ifli_memory(true), fun = ifli_memory(false), dm = drl_memory();
    struct Case {
        const char* what;
        Bytes file;
        int32_t type;
        const Bytes* memory;
        bool is_drl;
    } cases[] = {
        {"gunpaint", gunpaint_file(gun), ifli, &gun, false},
        {"funpaint", funpaint_file(fun), ifli, &fun, false},
        {"funpaint packed", funpaint_packed_file(fun), ifli, &fun, false},
        {"drl", drl_file(dm), drl, &dm, true},
    };
    // The packed fixture must really use runs, literal escapes and empty runs.
    ASSERT_LT(cases[2].file.size(), cases[1].file.size());

    for (const Case& k : cases) {
        const std::string path = write_temp(k.file);
        for (int32_t mode : {rastered, blended}) {
            for (const Palette* p : {&pepto, &deekay}) {
                SCOPED_TRACE(testing::Message() << k.what << (mode == rastered ? " rastered" : " blended")
                                                << (p == &pepto ? " pepto" : " deekay"));
                auto c = import_file(path, k.type, mode, *p);
                const Bytes want = expected_picture(k.is_drl ? drl_colour : ifli_colour, *k.memory, *p, mode);
                const long at = first_difference(c->pictures.source_picture.bytes, want);
                EXPECT_EQ(at, -1) << "pixel " << (at % picture_row_bytes) / 3 << "," << at / picture_row_bytes;
                EXPECT_EQ(c->pictures.input_width, 320);
                EXPECT_EQ(c->pictures.input_height, 200);
                EXPECT_EQ(c->settings.prepare_colours, 0);
            }
        }
    }
}

TEST(C64Import, HandMadeCellsShowTheColourSources) {
    // IFLI: line 9 is in cell row 1 and uses screen 1. Column 2 holds the
    // bit pairs 00 01 10 11 in the first frame and 11 everywhere in the second.
    Bytes m(ifli_image_size, 0);
    m[8192 + 320 + 16 + 1] = 0x1B;
    m[1024 + 40 + 2] = 0x5A;     // screen 1: high nibble 5, low nibble 10
    m[40 + 2] = 0x34;            // screen 0 of the same cell: not used on line 9
    m[16384 + 40 + 2] = 0xF7;    // colour RAM: low nibble 7
    m[17384 + 8192 + 320 + 16 + 1] = 0xFF;
    Bytes funpaint = funpaint_file(m);
    auto c = import_file(write_temp(funpaint), ifli, rastered);
    const int want[8] = {0, 7, 5, 7, 10, 7, 7, 7};
    for (int i = 0; i < 8; ++i) {
        const uint8_t* px = c->pictures.source_picture.bytes + 9 * picture_row_bytes + 3 * (16 + i);
        EXPECT_EQ(px[0], pepto.colour[want[i]][0]) << i;
        EXPECT_EQ(px[1], pepto.colour[want[i]][1]) << i;
        EXPECT_EQ(px[2], pepto.colour[want[i]][2]) << i;
    }

    // DRL: background byte F6 gives colour 6 for every 00 pixel.
    Bytes d(drl_image_size, 0);
    d[drl_background] = 0xF6;
    auto dc = import_file(write_temp(drl_file(d)), drl, blended);
    for (int i = 0; i < pixel_count; ++i)
        ASSERT_EQ(dc->pictures.source_picture.bytes[3 * i + 2], pepto.colour[6][2]) << i;
}

TEST(C64Import, IdenticalFramesStillBlendWithTheRightNeighbour) {
    // Both frames: every line pixel k of colour (k mod 2 ? 1 : 0): white, black.
    Bytes m(ifli_image_size, 0);
    for (int f = 0; f < 2; ++f) {
        for (size_t i = 0; i < 8000; ++i) m[17384 * f + 8192 + i] = 0x33;  // 00 11 00 11
    }
    for (size_t i = 0; i < 1000; ++i) m[16384 + i] = 1;
    const std::string path = write_temp(funpaint_file(m));
    auto r = import_file(path, ifli, rastered);
    auto b = import_file(path, ifli, blended);
    const uint8_t* rr = r->pictures.source_picture.bytes;
    const uint8_t* bb = b->pictures.source_picture.bytes;
    // Rastered: each colour twice. Blended: the odd pixels mix with the next.
    EXPECT_EQ(rr[0], 0);
    EXPECT_EQ(rr[3], 0);
    EXPECT_EQ(rr[6], 255);
    EXPECT_EQ(rr[9], 255);
    EXPECT_EQ(bb[0], 0);
    EXPECT_EQ(bb[3], 127);
    EXPECT_EQ(bb[6], 255);
    EXPECT_EQ(bb[9], 127);
    EXPECT_EQ(bb[3 * 318], 255);  // the last multicolour pixel is white
    EXPECT_EQ(bb[3 * 319], 255);  // and pixel 319 keeps the first frame
}

TEST(C64Import, UnpacksRunsLiteralEscapesAndEmptyRuns) {
    struct Case {
        const char* what;
        Bytes stream;
        size_t out_size;
        Bytes want;
    } cases[] = {
        {"literals", {1, 2, 3}, 3, {1, 2, 3}},
        {"count 0 produces nothing", {E, 0, 7, 1, 2}, 2, {1, 2}},
        {"literal escape as a run of 1", {E, 1, E, 5}, 2, {E, 5}},
        {"run", {4, E, 3, 9, 5}, 5, {4, 9, 9, 9, 5}},
        {"surplus of the last run dropped", {E, 200, 9}, 3, {9, 9, 9}},
        {"stops once full", {1, 2, E}, 2, {1, 2}},
        {"run cut after the escape", {1, E}, 3, {1}},
        {"run cut after the count", {1, E, 3}, 3, {1}},
        {"ends early", {1, E, 2, 8}, 5, {1, 8, 8}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Bytes out(k.out_size, 0xEE);
        const size_t produced = unpack_funpaint(k.stream.data(), k.stream.size(), E, out.data(), out.size());
        ASSERT_EQ(produced, k.want.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(produced)), k.want);
    }
}

TEST(C64Import, RecognitionNeedsWholeMagicsWithinTheBytesRead) {
    C64Image image;
    Bytes header = funpaint_header(0);
    // Funpaint text without its load address F0 3F.
    Bytes no_address = header;
    no_address[0] = 0x00;
    no_address[1] = 0x40;
    no_address.resize(funpaint_file_size);
    EXPECT_EQ(decode_c64_picture(ifli, no_address.data(), no_address.size(), image).status, decode_unknown_format);
    // A Gunpaint magic cut by the end of the file is no magic.
    Bytes cut(1015, 0);
    put(cut, 1002, "GUNPAINT (JZ)");
    EXPECT_EQ(decode_c64_picture(ifli, cut.data(), cut.size(), image).status, decode_unknown_format);
    // A recognised Funpaint header alone is too short.
    DecodeResult r = decode_c64_picture(ifli, header.data(), 16, image);
    EXPECT_EQ(r.status, decode_too_short);
    EXPECT_EQ(r.need, 18u);
    // DRL has no magic: its load address $5800 tells one, whatever follows.
    Bytes drl_bytes(drl_file_size, 0xFF);
    r = decode_c64_picture(drl, drl_bytes.data(), drl_bytes.size(), image);
    EXPECT_EQ(r.status, decode_wrong_address);
    EXPECT_EQ(r.have, 0xFFFFu);
    EXPECT_EQ(r.need, 0x5800u);
    drl_bytes[0] = 0x00;
    drl_bytes[1] = 0x58;
    EXPECT_EQ(decode_c64_picture(drl, drl_bytes.data(), drl_bytes.size(), image).status, decode_ok);
}

namespace {

struct BadFile {
    const char* what;
    Bytes bytes;  // written to the input file unless `missing`
    const char* type;
    std::string message;  // %s stands for the file name
    bool missing = false;
};

std::string with_name(std::string message, const std::string& name) {
    const size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, name);
    return message;
}

}  // namespace

TEST(C64ImportCli, BadAndShortFilesAreFatalAndWriteNothing) {
    const Bytes gun = gunpaint_file(ifli_memory(true));
    const Bytes fun = funpaint_file(ifli_memory(false));
    const Bytes packed = funpaint_packed_file(ifli_memory(false));
    const Bytes drl_bytes = drl_file(drl_memory());
    Bytes no_address = fun;
    no_address[0] = 0x00;
    Bytes packed_cut_value = funpaint_header(1);
    packed_cut_value.insert(packed_cut_value.end(), {1, 2, 3, E, 10});
    Bytes png_like = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png_like.resize(50000, 0x11);
    Bytes drl_too_long = drl_bytes;
    drl_too_long.resize(43011, 0);
    Bytes drl_endless = drl_bytes;
    drl_endless.resize(200000, 0);
    Bytes gun_too_long = gun;
    gun_too_long.resize(49155, 0);
    Bytes packed_endless = packed;
    packed_endless.resize(70000, 0);

    const BadFile cases[] = {
        {"missing", {}, "ifli", "can't open input file \"%s\": No such file or directory\n", true},
        {"empty ifli", {}, "ifli", "error while reading input file \"%s\"\n"},
        {"empty drl", {}, "drl", "error while reading input file \"%s\"\n"},
        {"noise", Bytes(40000, 0x20), "ifli", "unknown file-format\n"},
        {"funpaint text without F0 3F", no_address, "ifli", "unknown file-format\n"},
        {"gunpaint one byte short", Bytes(gun.begin(), gun.end() - 1), "ifli",
         "input file \"%s\" is too short for a Gunpaint IFLI (33793 of 33794 bytes)\n"},
        {"funpaint one byte short", Bytes(fun.begin(), fun.end() - 1), "ifli",
         "input file \"%s\" is too short for a Funpaint IFLI (33809 of 33810 bytes)\n"},
        {"funpaint header cut", Bytes(fun.begin(), fun.begin() + 17), "ifli",
         "input file \"%s\" is too short for a Funpaint IFLI (17 of 18 bytes)\n"},
        {"packed stream cut", Bytes(packed.begin(), packed.end() - 4), "ifli",
         "packed data of input file \"%s\" ends early ("},
        {"packed run without its value", packed_cut_value, "ifli",
         "packed data of input file \"%s\" ends early (3 of 33792 bytes unpacked)\n"},
        {"drl one byte short", Bytes(drl_bytes.begin(), drl_bytes.begin() + 18241), "drl",
         "input file \"%s\" is too short for a DRL (18241 of 18242 bytes)\n"},
        {"drl of one byte", Bytes(1, 0), "drl", "input file \"%s\" is too short for a DRL (1 of 18242 bytes)\n"},
        // DRL has no magic: its load address and its length must fit.
        {"png as drl", png_like, "drl", "input file \"%s\" is not a DRL: it loads at $5089, not at $5800\n"},
        {"zeros as drl", Bytes(100000, 0), "drl", "input file \"%s\" is not a DRL: it loads at $0000, not at $5800\n"},
        {"drl longer than the memory above $5800", drl_too_long, "drl",
         "input file \"%s\" is too long for a DRL (43011 bytes, at most 43010)\n"},
        {"drl that goes on beyond 64000 bytes", drl_endless, "drl",
         "input file \"%s\" is too long for a DRL (more than 64000 bytes, at most 43010)\n"},
        {"gunpaint longer than the memory above $4000", gun_too_long, "ifli",
         "input file \"%s\" is too long for a Gunpaint IFLI (49155 bytes, at most 49154)\n"},
        {"packed funpaint beyond 64000 bytes", packed_endless, "ifli",
         "input file \"%s\" is too long for a packed Funpaint IFLI (more than 64000 bytes, at most 49170)\n"},
    };
    for (const BadFile& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string dir = kolvane_test::make_temp_dir();
        const std::string input = dir + "/in.fli";
        if (!k.missing) kolvane_test::write_file(input, std::string(k.bytes.begin(), k.bytes.end()));
        auto r = kolvane_test::run_kolvane({input, "--itype", k.type, "--otype", "bmp", "-o", dir + "/out.bmp"});
        EXPECT_EQ(r.status, 2);
        const std::string want = "FATAL: kolvane: " + with_name(k.message, input);
        EXPECT_EQ(r.err.substr(0, want.size()), want) << r.err;
        EXPECT_FALSE(kolvane_test::file_exists(dir + "/out.bmp"));
    }
}

// The files as long as a format allows still convert, byte for byte as
// their shortest form: bytes beyond the image memory are not looked at.
TEST(C64ImportCli, LongestFilesOfEachFormatStillConvert) {
    struct Case {
        const char* what;
        Bytes file;
        size_t longest;
        const char* type;
    };
    const Case cases[] = {
        {"drl", drl_file(drl_memory()), drl_largest_file, "drl"},
        {"gunpaint", gunpaint_file(ifli_memory(true)), gunpaint_largest_file, "ifli"},
        {"funpaint", funpaint_file(ifli_memory(false)), funpaint_largest_file, "ifli"},
        {"packed funpaint", funpaint_packed_file(ifli_memory(false)), funpaint_largest_file, "ifli"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string dir = kolvane_test::make_temp_dir();
        Bytes longest = k.file;
        longest.resize(k.longest, 0x5A);
        kolvane_test::write_file(dir + "/short", std::string(k.file.begin(), k.file.end()));
        kolvane_test::write_file(dir + "/long", std::string(longest.begin(), longest.end()));
        for (const char* name : {"short", "long"}) {
            auto r = kolvane_test::run_kolvane({dir + "/" + name, "--itype", k.type, "--otype", "bmp", "-o",
                                                dir + "/" + name + ".bmp", "--shutup"});
            EXPECT_EQ(r.status, 0) << r.err;
        }
        EXPECT_EQ(kolvane_test::read_file(dir + "/long.bmp"), kolvane_test::read_file(dir + "/short.bmp"));
        EXPECT_EQ(kolvane_test::read_file(dir + "/long.bmp").size(), 192054u);
    }
}

TEST(C64ImportCli, ImportedPicturesAreNeverPrepared) {
    const std::string dir = kolvane_test::make_temp_dir();
    const std::string input = dir + "/pic.drl";
    Bytes drl_bytes = drl_file(drl_memory());
    drl_bytes.resize(drl_file_size);  // exactly the bytes used
    kolvane_test::write_file(input, std::string(drl_bytes.begin(), drl_bytes.end()));

    // -p with a --max that preparation would refuse: the import clears -p.
    auto p = kolvane_test::run_kolvane(
        {input, "--itype", "drl", "--imode", "blended", "-p", "--max", "5", "--otype", "bmp", "-o", dir + "/p.bmp"});
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_NE(p.out.find("preparing colors: No\n"), std::string::npos);
    EXPECT_NE(p.out.find("input name (drl - blended): " + input + "\n"), std::string::npos);
    EXPECT_EQ(p.out.find("Preparing pic"), std::string::npos);

    auto plain = kolvane_test::run_kolvane(
        {input, "--itype", "drl", "--imode", "blended", "--shutup", "--otype", "bmp", "-o", dir + "/plain.bmp"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string out = kolvane_test::read_file(dir + "/plain.bmp");
    EXPECT_EQ(out.size(), 192054u);
    EXPECT_EQ(kolvane_test::read_file(dir + "/p.bmp"), out);
}
