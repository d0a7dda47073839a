// Pictures handed over as decoded pixels (the web page's converter): the
// conversion after them is the command line's, the alpha channel is
// composited over black as for PNG files, and the size limits are the
// readers'.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/picture_files.h"
#include "support/converter_fixture.h"
#include "support/run_tool.h"

using namespace kolvane;
using kolvane_test::read_file;

namespace {

// The rows of a bundled bottom-up 24-bit BMP as R, G, B, A from the top.
std::vector<uint8_t> rgba_of_bmp(const std::string& bmp, int& width, int& height) {
    // Each byte goes through uint8_t first, because a plain char may be signed and a value from
    // 0x80 up would smear ones over the higher bytes. The top byte is widened to uint32_t before
    // its shift by 24, which could otherwise reach the sign bit of an int.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bmp[at]) | static_cast<uint8_t>(bmp[at + 1]) << 8 |
                                     static_cast<uint8_t>(bmp[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 3])) << 24);
    };
    // Little-endian BMP header fields: the start of the pixel data at byte 10, the width at 18 and
    // the height at 22.
    const size_t offset = u32(10);
    width = static_cast<int>(u32(18));
    height = static_cast<int>(u32(22));
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of colour, and (15
    // + 3) & ~3 = 16.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are stored from the bottom up, so y = 0 reads the last stored one: in a 160x100
            // picture that is row 99, 99 * 480 = 47520 bytes past the offset.
            const size_t from = offset + (height - 1 - y) * stride + 3 * x, to = (static_cast<size_t>(y) * width + x) * 4;
            // BMP keeps a pixel as B, G, R, hence the swapped indices.
            rgba[to] = static_cast<uint8_t>(bmp[from + 2]);
            rgba[to + 1] = static_cast<uint8_t>(bmp[from + 1]);
            rgba[to + 2] = static_cast<uint8_t>(bmp[from]);
            // Opaque throughout, so compositing over black leaves the colours of the file as they
            // are.
            rgba[to + 3] = 255;
        }
    return rgba;
}

}  // namespace

TEST(PixelInputSlow, ConvertsAsTheCommandLineDoesTheFile) {
    const std::string dir = kolvane_test::make_temp_dir();
    struct Case {
        const char* picture;
        std::vector<std::string> options;
    };
    // A picture smaller than the screen, and one with the options that touch
    // the working picture before the conversion.
    const Case cases[] = {{"fig_bowl_160x100.bmp", {}},
                          {"astronaut_320x200.bmp", {"--dither", "-p", "--min", "0.1", "--flibug"}}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.picture);
        const std::string input = kolvane_test::picture_path(t.picture);
        // The two runs write under different base names, so the second leaves the files of the
        // first in place for the comparison.
        std::vector<std::string> cli = {input, "-o", dir + "/cli", "--shutup"};
        cli.insert(cli.end(), t.options.begin(), t.options.end());
        auto run = kolvane_test::run_kolvane(cli);
        ASSERT_EQ(run.status, 0) << run.err;

        int width = 0, height = 0;
        const std::vector<uint8_t> rgba = rgba_of_bmp(read_file(input), width, height);
        std::vector<std::string> args = {t.picture, "-o", dir + "/pixels", "--shutup"};
        args.insert(args.end(), t.options.begin(), t.options.end());
        auto c = kolvane_test::converter_from_args(args);
        c->settings.threads = 1;  // as in the page
        WorkerPool workers;
        const TimeStamp start = begin_conversion(*c, workers);
        load_rgba_pixels(*c, rgba.data(), width, height);
        convert_source_picture(*c, workers, start);

        // Compared byte for byte: the file named by -o and the two pictures whose names are
        // derived from it.
        EXPECT_EQ(read_file(dir + "/pixels"), read_file(dir + "/cli"));
        EXPECT_EQ(read_file(dir + "/pixels_result.bmp"), read_file(dir + "/cli_result.bmp"));
        EXPECT_EQ(read_file(dir + "/pixels_errormap.bmp"), read_file(dir + "/cli_errormap.bmp"));
    }
}

TEST(PixelInput, CompositesOverBlackIntoTheTopLeftCorner) {
    auto c = kolvane_test::new_converter();
    c->settings.quiet = 1;
    std::memset(c->pictures.source_picture.bytes, 0x55, picture_bytes);  // all of it is written
    // One colour at full, about half and zero alpha. At 128 the channels become 200 * 128 / 255 =
    // 100.4, 50.2 and 25.1, so 100, 50 and 25 are expected.
    const uint8_t rgba[] = {200, 100, 50, 255, 200, 100, 50, 128, 200, 100, 50, 0};
    load_rgba_pixels(*c, rgba, 3, 1);
    EXPECT_EQ(c->pictures.input_width, 3);
    EXPECT_EQ(c->pictures.input_height, 1);
    using kolvane_test::Rgb;
    EXPECT_EQ(kolvane_test::pixel(c->pictures.source_picture, 0, 0), (Rgb{200, 100, 50}));
    EXPECT_EQ(kolvane_test::pixel(c->pictures.source_picture, 1, 0), (Rgb{100, 50, 25}));  // rounded
    EXPECT_EQ(kolvane_test::pixel(c->pictures.source_picture, 2, 0), (Rgb{0, 0, 0}));
    // The first pixel right of the picture and the last of the screen: the 0x55 fill would show
    // here as 85 if the loader left the surroundings alone.
    EXPECT_EQ(kolvane_test::pixel(c->pictures.source_picture, 3, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(kolvane_test::pixel(c->pictures.source_picture, 319, 199), (Rgb{0, 0, 0}));
}

TEST(PixelInput, RefusesPicturesLargerThanTheScreen) {
    // Sized for the largest case, so one buffer serves all three.
    const std::vector<uint8_t> rgba(321 * 201 * 4, 255);
    struct Case {
        int width, height;
        const char* message;
    };
    // The last case breaks both limits and expects the width message, which fixes the order in
    // which they are reported.
    for (const Case& t : {Case{321, 200, "width > 320 pixels"}, Case{320, 201, "height > 200 pixels"},
                          Case{321, 201, "width > 320 pixels"}}) {
        auto c = kolvane_test::new_converter();
        c->settings.quiet = 1;
        // The call runs in a child process, since it ends the program with status 2. The pattern
        // is matched against the child's stderr, anchored at both ends so that nothing else may be
        // printed there.
        EXPECT_EXIT(load_rgba_pixels(*c, rgba.data(), t.width, t.height), testing::ExitedWithCode(2),
                    std::string("^FATAL: kolvane: ") + t.message + "\n$");
    }
}
