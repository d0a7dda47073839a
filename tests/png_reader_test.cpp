// PNG input: pictures built with libpng in every colour type, depth and
// layout, compared pixel by pixel with what they were made from; the size
// limits; damaged files; and the whole program on PNG input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/picture_files.h"
#include "support/picture_encoders.h"
#include "support/run_tool.h"

using namespace kolvane;
using kolvane_test::PngPicture;

namespace {

std::unique_ptr<Converter> quiet_converter() {
    std::unique_ptr<Converter> c(create_converter());
    c->settings.quiet = 1;
    return c;
}

std::string decode(Converter& c, const std::string& file) {
    return decode_png(c, "pic.png", reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

std::vector<uint16_t> noise(size_t n, unsigned limit, uint32_t seed) {
    std::vector<uint16_t> v(n);
    for (uint16_t& s : v) {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<uint16_t>((seed >> 8) % (limit + 1));
    }
    return v;
}

PngPicture rgb8_picture(const kolvane_test::RgbPixels& p, bool interlaced) {
    PngPicture png;
    png.width = p.width;
    png.height = p.height;
    png.interlaced = interlaced;
    png.samples.assign(p.rgb.begin(), p.rgb.end());
    return png;
}

// Compares the source picture with `rgb` (width x height, top-left) and
// checks that everything outside it is black.
void expect_source_picture(const Converter& c, const std::vector<uint8_t>& rgb, int width, int height,
                           const std::string& label) {
    int wrong = 0;
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            for (int k = 0; k < 3; ++k) {
                const int got = c.pictures.source_picture.bytes[y * picture_row_bytes + x * 3 + k];
                const int want = x < width && y < height ? rgb[(static_cast<size_t>(y) * width + x) * 3 + k] : 0;
                if (got != want && wrong++ < 3)
                    ADD_FAILURE() << label << ": pixel (" << x << ", " << y << ") channel " << k << " is " << got
                                  << ", expected " << want;
            }
    EXPECT_EQ(wrong, 0) << label;
}

std::string info_block(int width, int height) {
    return "PNG-information:\n----------------\nsizex: " + std::to_string(width) +
           "\nsizey: " + std::to_string(height) + "\nbytes per pixel: 3\n\n";
}

// A small noisy RGB picture with a comment chunk, the base of the damage cases.
std::vector<uint16_t> noisy_samples() { return noise(40 * 30 * 3, 255, 5); }
std::string noisy_png() {
    PngPicture p;
    p.width = 40;
    p.height = 30;
    p.samples = noisy_samples();
    p.comment = "made for the damage tests";
    return kolvane_test::encode_png(p);
}

// The noisy PNG with its one IDAT chunk replaced by a sound zlib stream of
// `rows` unfiltered rows followed by `extra` more bytes.
std::string noisy_png_with_rows(int rows, size_t extra) {
    const std::vector<uint16_t> samples = noisy_samples();
    std::string raw;
    for (int y = 0; y < rows; ++y) {
        raw += '\0';
        for (int i = 0; i < 120; ++i) raw += static_cast<char>(samples[y * 120 + i]);
    }
    raw.append(extra, '\x42');
    uLongf packed_size = compressBound(raw.size());
    std::string packed(packed_size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(packed_size);

    std::string png = noisy_png();
    const size_t idat = kolvane_test::find_png_chunk(png, "IDAT");
    const size_t iend = kolvane_test::find_png_chunk(png, "IEND");
    std::string chunk(4, '\0');
    for (int k = 0; k < 4; ++k) chunk[k] = static_cast<char>(packed.size() >> (24 - 8 * k));
    chunk += "IDAT" + packed + std::string(4, '\0');
    png.replace(idat, iend - idat, chunk);
    kolvane_test::fix_png_chunk_crc(png, idat);
    return png;
}

// The noisy PNG whose image data go on after the 30 rows with `megabytes`
// of compressed zeros: the same self-contained block of 1 MB of zeros (a
// full flush ends the one before it), over and over, in IDAT chunks of 64 KB
// as encoders write them.
std::string noisy_png_with_zeros_after(int megabytes) {
    const std::vector<uint16_t> samples = noisy_samples();
    std::string raw;
    for (int y = 0; y < 30; ++y) {
        raw += '\0';
        for (int i = 0; i < 120; ++i) raw += static_cast<char>(samples[y * 120 + i]);
    }
    z_stream z{};
    deflateInit(&z, 9);
    std::string out(1 << 21, '\0');
    auto pack = [&](std::string in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        return out.substr(0, out.size() - z.avail_out);
    };
    std::string packed = pack(raw, Z_FULL_FLUSH);
    if (megabytes > 0) {
        // The checksum at the end then no longer fits: never reached.
        const std::string zeros_block = pack(std::string(1 << 20, '\0'), Z_FULL_FLUSH);
        for (int i = 0; i < megabytes; ++i) packed += zeros_block;
    }
    packed += pack("", Z_FINISH);
    deflateEnd(&z);

    std::string chunks;
    for (size_t at = 0; at < packed.size(); at += 65536) {
        const std::string data = packed.substr(at, 65536);
        std::string chunk(4, '\0');
        for (int k = 0; k < 4; ++k) chunk[k] = static_cast<char>(data.size() >> (24 - 8 * k));
        chunk += "IDAT" + data + std::string(4, '\0');
        kolvane_test::fix_png_chunk_crc(chunk, 0);
        chunks += chunk;
    }
    std::string png = noisy_png();
    const size_t idat = kolvane_test::find_png_chunk(png, "IDAT");
    const size_t iend = kolvane_test::find_png_chunk(png, "IEND");
    png.replace(idat, iend - idat, chunks);
    return png;
}

}  // namespace

// Image data beyond the last row end the reading at once: 10 GB of
// compressed zeros behind the picture take no time to refuse (inflated in
// full they took half a minute). The same stream without them is sound.
TEST(PngReader, ImageDataBeyondTheLastRowStopTheReadingAtOnce) {
    const std::string png = noisy_png_with_zeros_after(10000);
    ASSERT_GT(png.size(), 10000000u);
    auto c = quiet_converter();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(decode(*c, png), "can't read PNG file \"pic.png\": Too much image data\n");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    EXPECT_EQ(decode(*c, noisy_png_with_zeros_after(0)), "");
}

TEST(PngReader, GivesTheSameSourcePictureAsTheBmp) {
    for (const char* file : {"cat_320x200.bmp", "orange_flower_101x77.bmp", "fig_bowl_160x100.bmp"})
        for (bool interlaced : {false, true}) {
            const std::string label = std::string(file) + (interlaced ? " interlaced" : "");
            auto from_bmp = quiet_converter();
            read_bmp(*from_bmp, kolvane_test::picture_path(file));
            const std::string png = kolvane_test::encode_png(rgb8_picture(kolvane_test::bundled_bmp_pixels(file), interlaced));
            ASSERT_FALSE(png.empty());

            auto from_png = quiet_converter();
            EXPECT_EQ(decode(*from_png, png), "") << label;
            EXPECT_EQ(from_png->pictures.input_width, from_bmp->pictures.input_width) << label;
            EXPECT_EQ(from_png->pictures.input_height, from_bmp->pictures.input_height) << label;
            EXPECT_EQ(from_png->pictures.input_bytes_per_pixel, 3) << label;
            EXPECT_EQ(std::memcmp(from_png->pictures.source_picture.bytes, from_bmp->pictures.source_picture.bytes, picture_bytes), 0)
                << label;
        }
}

// Every colour type and depth ends as 8-bit RGB: grey spread to all three
// channels, low depths scaled to 0..255, 16 bits rounded to 8, palette
// entries looked up, and alpha (from the file or from tRNS) composited over
// black. Odd sizes give the interlace passes partial blocks.
TEST(PngReader, ConvertsEveryColourTypeAndDepthToRgb) {
    struct Case {
        const char* label;
        int colour_type;
        int bit_depth;
        bool interlaced;
    };
    const Case cases[] = {
        {"RGB 8", 2, 8, false},          {"RGB 16", 2, 16, false},        {"RGBA 8", 6, 8, false},
        {"RGBA 16", 6, 16, false},       {"grey 1", 0, 1, false},         {"grey 2", 0, 2, false},
        {"grey 4", 0, 4, false},         {"grey 8", 0, 8, false},         {"grey 16", 0, 16, false},
        {"grey+alpha 8", 4, 8, false},   {"grey+alpha 16", 4, 16, false}, {"palette 1", 3, 1, false},
        {"palette 2", 3, 2, false},      {"palette 4", 3, 4, false},      {"palette 8", 3, 8, false},
        {"RGB 8 interlaced", 2, 8, true}, {"RGBA 16 interlaced", 6, 16, true},
        {"grey 4 interlaced", 0, 4, true}, {"palette 2 interlaced", 3, 2, true},
    };
    const int width = 37, height = 23;
    const int channels_of[7] = {1, 0, 3, 1, 2, 0, 4};

    for (const Case& t : cases) {
        PngPicture p;
        p.width = width;
        p.height = height;
        p.colour_type = t.colour_type;
        p.bit_depth = t.bit_depth;
        p.interlaced = t.interlaced;
        const int channels = channels_of[t.colour_type];
        const unsigned top = (1u << t.bit_depth) - 1;
        p.samples = noise(static_cast<size_t>(width) * height * channels, top, 17 + t.bit_depth);
        const bool has_alpha = t.colour_type == 4 || t.colour_type == 6;
        if (has_alpha) {  // fully transparent and fully opaque pixels for sure
            p.samples[channels - 1] = 0;
            p.samples[2 * channels - 1] = static_cast<uint16_t>(top);
        }
        if (t.colour_type == 3) {
            const auto colours = noise((top + 1) * 3, 255, 99);
            for (unsigned i = 0; i <= top; ++i)
                p.palette.push_back({static_cast<uint8_t>(colours[3 * i]), static_cast<uint8_t>(colours[3 * i + 1]),
                                     static_cast<uint8_t>(colours[3 * i + 2])});
            // tRNS for the lower half of the entries only: the rest is opaque.
            const auto alphas = noise((top + 1) / 2, 255, 7);
            p.palette_alpha.assign(alphas.begin(), alphas.end());
            if (!p.palette_alpha.empty()) p.palette_alpha[0] = 0;
        }

        auto to8 = [&](unsigned v) -> int {
            if (t.bit_depth == 16) return static_cast<int>((2 * v + 257) / 514);  // v / 257, rounded
            return static_cast<int>(v * 255 / top);
        };
        auto over_black = [](int colour, int alpha) { return (colour * alpha + 127) / 255; };
        std::vector<uint8_t> expected;
        for (int i = 0; i < width * height; ++i) {
            const uint16_t* s = &p.samples[static_cast<size_t>(i) * channels];
            int rgb[3] = {0, 0, 0}, alpha = 255;
            switch (t.colour_type) {
                case 0: rgb[0] = rgb[1] = rgb[2] = to8(s[0]); break;
                case 4: rgb[0] = rgb[1] = rgb[2] = to8(s[0]); alpha = to8(s[1]); break;
                case 2: for (int k = 0; k < 3; ++k) rgb[k] = to8(s[k]); break;
                case 6: for (int k = 0; k < 3; ++k) rgb[k] = to8(s[k]); alpha = to8(s[3]); break;
                case 3:
                    for (int k = 0; k < 3; ++k) rgb[k] = p.palette[s[0]][k];
                    if (s[0] < p.palette_alpha.size()) alpha = p.palette_alpha[s[0]];
                    break;
            }
            for (int k = 0; k < 3; ++k) expected.push_back(static_cast<uint8_t>(over_black(rgb[k], alpha)));
        }

        const std::string png = kolvane_test::encode_png(p);
        ASSERT_FALSE(png.empty()) << t.label;
        auto c = quiet_converter();
        EXPECT_EQ(decode(*c, png), "") << t.label;
        EXPECT_EQ(c->pictures.input_width, width) << t.label;
        EXPECT_EQ(c->pictures.input_height, height) << t.label;
        expect_source_picture(*c, expected, width, height, t.label);
    }
}

// The size comes from the header: it is printed and checked before any
// pixel is decoded, so even a header announcing a huge picture that the
// file then lacks gets the size message.
TEST(PngReader, RefusesPicturesLargerThan320By200) {
    struct Case {
        int width, height;
        bool header_only;
        const char* message;
    };
    const Case cases[] = {
        {321, 1, false, "width > 320 pixels\n"},   {1, 201, false, "height > 200 pixels\n"},
        {321, 201, false, "width > 320 pixels\n"}, {320, 201, false, "height > 200 pixels\n"},
        {100000, 100000, true, "width > 320 pixels\n"}, {20, 70000, true, "height > 200 pixels\n"},
    };
    for (const Case& t : cases) {
        const std::string label = std::to_string(t.width) + " x " + std::to_string(t.height);
        PngPicture p;
        p.width = t.header_only ? 1 : t.width;
        p.height = t.header_only ? 1 : t.height;
        p.colour_type = 0;
        p.samples.assign(static_cast<size_t>(p.width) * p.height, 128);
        std::string png = kolvane_test::encode_png(p);
        if (t.header_only) {
            const size_t ihdr = kolvane_test::find_png_chunk(png, "IHDR");
            for (int k = 0; k < 4; ++k) {
                png[ihdr + 8 + k] = static_cast<char>(t.width >> (24 - 8 * k));
                png[ihdr + 12 + k] = static_cast<char>(t.height >> (24 - 8 * k));
            }
            kolvane_test::fix_png_chunk_crc(png, ihdr);
            // Up to the start of the image data, none of which follows.
            png.resize(kolvane_test::find_png_chunk(png, "IDAT") + 8);
        }
        std::unique_ptr<Converter> c(create_converter());
        testing::internal::CaptureStdout();
        const std::string message = decode(*c, png);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(message, t.message) << label;
        EXPECT_EQ(out, info_block(t.width, t.height)) << label;
    }
}

// Damage anywhere, from the header to the final chunk, is refused with a
// message naming the file; the source picture is not touched and libpng
// prints nothing.
TEST(PngReader, RefusesDamagedFiles) {
    const std::string good = noisy_png();
    ASSERT_FALSE(good.empty());
    const size_t ihdr = kolvane_test::find_png_chunk(good, "IHDR");
    const size_t text = kolvane_test::find_png_chunk(good, "tEXt");
    const size_t idat = kolvane_test::find_png_chunk(good, "IDAT");
    const size_t iend = kolvane_test::find_png_chunk(good, "IEND");
    ASSERT_NE(text, std::string::npos);
    ASSERT_NE(idat, std::string::npos);

    auto flipped = [&](size_t at) {
        std::string s = good;
        s[at] = static_cast<char>(s[at] ^ 0x10);
        return s;
    };
    std::string bad_deflate = good;  // a CRC that fits, over broken compressed data
    for (size_t k = 0; k < 40; ++k) bad_deflate[idat + 8 + 20 + k] = static_cast<char>(0xFF);
    kolvane_test::fix_png_chunk_crc(bad_deflate, idat);
    std::string bad_depth = good;  // bit depth 3 does not exist
    bad_depth[ihdr + 8 + 8] = 3;
    kolvane_test::fix_png_chunk_crc(bad_depth, ihdr);

    struct Case {
        const char* label;
        std::string file;
        bool header_read;  // the information block comes before the failure
    };
    {  // the stream rebuilt in full is sound
        std::unique_ptr<Converter> c = quiet_converter();
        EXPECT_EQ(decode(*c, noisy_png_with_rows(30, 0)), "");
    }
    const Case cases[] = {
        {"only the signature", good.substr(0, 8), false},
        {"cut in the header", good.substr(0, 20), false},
        {"cut in the image data", good.substr(0, idat + 8 + (iend - idat) / 2), true},
        {"cut before IEND", good.substr(0, iend), true},
        {"cut in the last CRC", good.substr(0, good.size() - 1), true},
        {"bad header CRC", flipped(ihdr + 10), false},
        {"bad text CRC", flipped(text + 10), false},
        {"bad image data CRC", flipped(iend - 2), true},  // the data themselves inflate well
        {"flipped image data bit", flipped(idat + 30), true},
        {"bad compressed data", bad_deflate, true},
        {"bad bit depth", bad_depth, false},
        {"image data for 29 of 30 rows", noisy_png_with_rows(29, 0), true},
        {"image data beyond the last row", noisy_png_with_rows(30, 50), true},
    };
    ASSERT_EQ(iend, idat + 12 + (static_cast<uint8_t>(good[idat + 2]) << 8 | static_cast<uint8_t>(good[idat + 3])));
    for (const Case& t : cases) {
        std::unique_ptr<Converter> c(create_converter());
        std::memset(c->pictures.source_picture.bytes, 0x55, picture_bytes);
        testing::internal::CaptureStdout();
        const std::string message = decode(*c, t.file);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(message.rfind("can't read PNG file \"pic.png\": ", 0), 0u) << t.label << ": " << message;
        EXPECT_GT(message.size(), std::string("can't read PNG file \"pic.png\": \n").size()) << t.label;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << t.label << ": " << message;
        EXPECT_EQ(out, t.header_read ? info_block(40, 30) : "") << t.label;
        for (int i = 0; i < picture_bytes; ++i)
            if (c->pictures.source_picture.bytes[i] != 0x55) {
                ADD_FAILURE() << t.label << ": source picture changed at byte " << i;
                break;
            }
    }
}

// Only damage is refused: metadata the conversion does not use is skipped,
// even where libpng would find fault with it, as long as its CRC is right.
TEST(PngReader, SkipsMetadataItDoesNotUse) {
    auto chunk = [](const std::string& type, const std::string& data) {
        std::string c(4, '\0');
        for (int k = 0; k < 4; ++k) c[k] = static_cast<char>(data.size() >> (24 - 8 * k));
        c += type + data + std::string(4, '\0');
        kolvane_test::fix_png_chunk_crc(c, 0);  // the chunk on its own, offset 0
        return c;
    };
    const std::string odd_chunks[] = {
        chunk("cHRM", std::string(32, '\0')),                                   // no chromaticities
        chunk("sRGB", std::string(1, '\x09')),                                  // unknown rendering intent
        chunk("iCCP", std::string("profile\0\0not a zlib stream", 27)),         // profile that won't inflate
        chunk("zTXt", std::string("key\0\0not a zlib stream", 23)),            // text that won't inflate
        chunk("pHYs", std::string(3, '\x01')),                                  // too short
    };
    for (const std::string& odd : odd_chunks) {
        std::string png = noisy_png();
        png.insert(kolvane_test::find_png_chunk(png, "IHDR") + 25, odd);
        auto c = quiet_converter();
        EXPECT_EQ(decode(*c, png), "") << odd.substr(4, 4);
        EXPECT_EQ(c->pictures.input_width, 40) << odd.substr(4, 4);
    }
}

// Through the program: a PNG converts to exactly the output of the BMP it
// was made from, and reports itself as a PNG.
TEST(PngReader, ConvertsLikeTheBmpThroughTheProgram) {
    const std::string dir = kolvane_test::make_temp_dir();
    const std::string bmp = kolvane_test::picture_path("orange_flower_101x77.bmp");
    kolvane_test::write_file(dir + "/flower.png", kolvane_test::encode_png(rgb8_picture(
                                                      kolvane_test::bundled_bmp_pixels("orange_flower_101x77.bmp"), true)));

    const auto from_bmp = kolvane_test::run_kolvane({bmp, "--otype", "bmp", "-o", dir + "/from_bmp.bmp"});
    const auto from_png = kolvane_test::run_kolvane({dir + "/flower.png", "--otype", "bmp", "-o", dir + "/from_png.bmp"});
    ASSERT_EQ(from_bmp.status, 0) << from_bmp.err;
    ASSERT_EQ(from_png.status, 0) << from_png.err;
    EXPECT_EQ(from_png.err, "");
    EXPECT_EQ(from_png.out.rfind(info_block(101, 77), 0), 0u) << from_png.out;
    const std::string out_bmp = kolvane_test::read_file(dir + "/from_bmp.bmp");
    EXPECT_EQ(out_bmp.size(), 192054u);
    EXPECT_TRUE(out_bmp == kolvane_test::read_file(dir + "/from_png.bmp"));
}

// Through the program, a refused PNG ends with one fatal line, status 2 and
// no output file; standard output carries at most the information block.
TEST(PngReader, RefusedFilesEndTheProgramWithoutOutput) {
    const std::string dir = kolvane_test::make_temp_dir();
    const std::string good = noisy_png();
    const size_t idat = kolvane_test::find_png_chunk(good, "IDAT");
    std::string bad_crc = good;
    bad_crc[idat + 30] = static_cast<char>(bad_crc[idat + 30] ^ 1);
    PngPicture wide;
    wide.width = 321;
    wide.height = 2;
    wide.colour_type = 0;
    wide.samples.assign(642, 9);

    kolvane_test::write_file(dir + "/cut.png", good.substr(0, idat + 40));
    kolvane_test::write_file(dir + "/crc.png", bad_crc);
    kolvane_test::write_file(dir + "/wide.png", kolvane_test::encode_png(wide));
    for (bool shutup : {false, true})
        for (const char* name : {"cut.png", "crc.png", "wide.png"}) {
            const std::string path = dir + "/" + name;
            std::vector<std::string> args = {path, "--otype", "bmp", "-o", dir + "/out.bmp"};
            if (shutup) args.push_back("--shutup");
            const auto r = kolvane_test::run_kolvane(args);
            const std::string label = std::string(name) + (shutup ? " --shutup" : "");
            EXPECT_EQ(r.status, 2) << label;
            if (std::string(name) == "wide.png") {
                EXPECT_EQ(r.err, "FATAL: kolvane: width > 320 pixels\n") << label;
                EXPECT_EQ(r.out, shutup ? "" : info_block(321, 2)) << label;
            } else {
                const std::string prefix = "FATAL: kolvane: can't read PNG file \"" + path + "\": ";
                EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << label << ": " << r.err;
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label << ": " << r.err;
                EXPECT_EQ(r.out, shutup ? "" : info_block(40, 30)) << label;
            }
            EXPECT_FALSE(kolvane_test::file_exists(dir + "/out.bmp")) << label;
        }
}

// Only a complete PNG signature or the JPEG start marker leaves the BMP
// reader's way: anything else is judged by it as before.
TEST(PictureReader, OtherFilesStillGoToTheBmpReader) {
    const std::string dir = kolvane_test::make_temp_dir();
    struct Case {
        const char* label;
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"text", "hello, this is not a picture\n", "FATAL: kolvane: input file is not a BMP.\n"},
        {"half a PNG signature", std::string("\x89PNG\r\n", 6), "FATAL: kolvane: input file is not a BMP.\n"},
        {"PNG signature, other case", std::string("\x89png\r\n\x1a\n....", 12), "FATAL: kolvane: input file is not a BMP.\n"},
        {"empty", "", "FATAL: kolvane: error while reading input file \"" + dir + "/in\"\n"},
    };
    for (const Case& t : cases) {
        kolvane_test::write_file(dir + "/in", t.bytes);
        const auto r = kolvane_test::run_kolvane({dir + "/in", "--otype", "bmp", "-o", dir + "/out.bmp"});
        EXPECT_EQ(r.status, 2) << t.label;
        EXPECT_EQ(r.err, t.error) << t.label;
        EXPECT_FALSE(kolvane_test::file_exists(dir + "/out.bmp")) << t.label;
    }
}
