// BMP files in and out: the reader's layouts (bottom-up, top-down, odd
// widths with fill bytes, larger headers, small pictures), short files, its
// refusals, the writer's fixed header and bottom-up rows, and the C64
// program file with its load address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "io/picture_files.h"
#include "support/bmp_fixture.h"
#include "support/converter_fixture.h"
#include "support/run_tool.h"

using kolvane_test::BmpLayout;
using kolvane_test::make_bmp;
using kolvane_test::new_converter;
using kolvane_test::picture_path;
using kolvane_test::pixel;
using kolvane_test::read_file;
using kolvane_test::Rgb;
using kolvane_test::run_kolvane;
using kolvane_test::write_file;

namespace {

std::string write_temp(const std::string& name, const std::string& bytes) {
    std::string path = kolvane_test::make_temp_dir() + "/" + name;
    write_file(path, bytes);
    return path;
}

// Reads a file into a fresh converter; returns what the reader printed.
struct ReadResult {
    // Kept beside the text so that a test can examine the pictures and sizes the reader left in
    // the converter after the call has returned.
    kolvane_test::ConverterPtr c;
    std::string out;
    std::string err;
};

// Calls the reader inside the test process, so it suits files that are accepted, in part or whole.
// Refusals are tested through run_kolvane instead, where the exit status of a separate program can
// be checked.
ReadResult read_into_converter(const std::string& path, bool quiet = false) {
    ReadResult r{new_converter(), "", ""};
    r.c->settings.quiet = quiet ? 1 : 0;
    // Both captures must start before the read and be fetched after it. GoogleTest allows one
    // capture per stream at a time, so a caller must not have one of its own open here.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    kolvane::read_bmp(*r.c, path);
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// The text expected from the reader for one header. `h` is the number of rows without the sign
// that marks a top-down file (201 for -201), while `w` keeps its sign (-4 stays -4). `bpp` counts
// bytes, not bits.
std::string info_block(int w, int h, int bpp) {
    return "BMP-information:\n----------------\nsizex: " + std::to_string(w) + "\nsizey: " + std::to_string(h) +
           "\nbytes per pixel: " + std::to_string(bpp) + "\n\n";
}

// An independent decoder of a plain 24-bit BMP with a 54-byte header, for
// checking the reader on the bundled pictures.
Rgb file_pixel(const std::string& file, int x, int y) {
    // The bytes go through uint8_t because char may be signed: a height of 200 has the low byte
    // 0xC8, which would otherwise widen to -56 and set the upper bits of the result. The top byte
    // is made unsigned before its shift, so that it can reach bit 31 without overflowing an int.
    auto le32 = [&](int at) {
        return static_cast<int32_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8 |
                                    static_cast<uint8_t>(file[at + 2]) << 16 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(file[at + 3])) << 24);
    };
    // Width and height stand at offsets 18 and 22 of the header. A negative height means that the
    // rows are stored from the top down.
    const int w = le32(18), h = le32(22);
    const int rows = h < 0 ? -h : h;
    // Rows are padded to a multiple of 4 bytes: a width of 101 needs 303 bytes, and (303 + 3) / 4
    // * 4 gives 304.
    const size_t row_bytes = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
    const int file_row = h < 0 ? y : rows - 1 - y;
    const size_t at = 54 + file_row * row_bytes + x * 3;
    // The file stores blue, green, red, hence the descending offsets.
    return {static_cast<uint8_t>(file[at + 2]), static_cast<uint8_t>(file[at + 1]), static_cast<uint8_t>(file[at])};
}

// Compares the whole picture area, not just the w x h part: pixels right of and below the input
// must be black, which also catches rows that run over their width.
void expect_picture_matches_file(const kolvane::RgbPicture& p, const std::string& file, int w, int h) {
    int wrong = 0;
    for (int y = 0; y < kolvane::picture_height; ++y)
        for (int x = 0; x < kolvane::picture_width; ++x) {
            // The bounds are tested first because file_pixel does not check them; outside the
            // input it would compute a position in another row or past the end of the file.
            Rgb want = (x < w && y < h) ? file_pixel(file, x, y) : Rgb{0, 0, 0};
            // `wrong` goes up for mismatches only, as && stops at an equal pixel. The first five
            // are reported in detail, and the later ones are just counted for the total below.
            if (!(pixel(p, x, y) == want) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << pixel(p, x, y).r << "," << pixel(p, x, y).g
                              << "," << pixel(p, x, y).b << " instead of " << want.r << "," << want.g << ","
                              << want.b;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

// Layouts the reader accepts, each checked pixel by pixel: the picture lands
// top-left in R, G, B order, the rest stays black, fill bytes are skipped.
struct LayoutCase {
    const char* what;
    BmpLayout layout;
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const LayoutCase& t, std::ostream* os) { *os << t.what; }

class ReaderLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(ReaderLayouts, ReadIntoTheTopLeftCorner) {
    const BmpLayout& layout = GetParam().layout;
    auto r = read_into_converter(write_temp("in.bmp", make_bmp(layout)));
    const int h = layout.height < 0 ? -layout.height : layout.height;
    // The division rounds down as the expected output does: 31 bits give 31 / 8 = 3 bytes, the
    // same as 24 bits.
    EXPECT_EQ(r.out, info_block(layout.width, h, layout.bits_per_pixel / 8));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.c->pictures.input_width, layout.width);
    EXPECT_EQ(r.c->pictures.input_height, h);
    EXPECT_EQ(r.c->pictures.input_bytes_per_pixel, 3);
    int wrong = 0;
    for (int y = 0; y < kolvane::picture_height; ++y)
        for (int x = 0; x < kolvane::picture_width; ++x) {
            // Black unless the pixel lies inside the input. The layouts with a zero width or
            // height thus expect an entirely black picture.
            Rgb want{0, 0, 0};
            if (x < layout.width && y < h) {
                uint8_t red, green, blue;
                kolvane_test::pattern_pixel(x, y, red, green, blue);
                want = {red, green, blue};
            }
            // Counted rather than expected one by one, so that a wrong row order gives one failure
            // and not tens of thousands.
            if (!(pixel(r.c->pictures.source_picture, x, y) == want)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// Width 2 has 6 pixel bytes and 2 fill bytes per row, width 101 has 303 and 1. The compression
// value 0x10000 has zero in its lower 16 bits, the half that counts, so it reads as uncompressed.
// The layouts of 320 x 200 in both row orders are the largest accepted size.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderLayouts,
    testing::Values(LayoutCase{"bottom_up_4x2", {4, 2}}, LayoutCase{"top_down_4x2", {4, -2}},
                    LayoutCase{"odd_width_3x5_one_fill_byte_per_row", {3, 5}},
                    LayoutCase{"odd_width_101x3_top_down", {101, -3}},
                    LayoutCase{"width_2_two_fill_bytes", {2, 3}},
                    LayoutCase{"large_header_and_colour_table", {5, 3, 24, 0, 124, 1024}},
                    LayoutCase{"bits_per_pixel_31_counts_as_3_bytes", {6, 2, 31}},
                    LayoutCase{"upper_half_of_compression_ignored", {4, 2, 24, 0x10000}},
                    LayoutCase{"full_320x200", {320, 200}}, LayoutCase{"full_320x200_top_down", {320, -200}},
                    LayoutCase{"one_column_200_lines", {1, 200}}, LayoutCase{"no_pixels_0x0", {0, 0}},
                    LayoutCase{"width_0_height_7", {0, 7}}, LayoutCase{"width_9_height_0", {9, 0}}));

// The bottom-up picture is checked against the independent decoder and the top-down one against
// the bottom-up result, so an error common to both row orders still shows.
TEST(BmpReader, BundledBottomUpAndTopDownGiveTheSamePicture) {
    const std::string bottom_up = read_file(picture_path("cat_320x200.bmp"));
    auto a = read_into_converter(picture_path("cat_320x200.bmp"));
    auto b = read_into_converter(picture_path("cat_320x200_topdown.bmp"));
    EXPECT_EQ(a.out, info_block(320, 200, 3));
    EXPECT_EQ(b.out, info_block(320, 200, 3));
    expect_picture_matches_file(a.c->pictures.source_picture, bottom_up, 320, 200);
    EXPECT_EQ(0, std::memcmp(a.c->pictures.source_picture.bytes, b.c->pictures.source_picture.bytes, kolvane::picture_bytes));
}

// Width 101 leaves one fill byte per row; a reader that did not skip it would shift the colours
// further with every row. Width 160 needs 480 bytes and no fill, so that picture tests the
// placement alone.
TEST(BmpReader, BundledOddAndSmallPicturesLandTopLeft) {
    auto odd = read_into_converter(picture_path("orange_flower_101x77.bmp"));
    EXPECT_EQ(odd.out, info_block(101, 77, 3));
    EXPECT_EQ(odd.err, "");
    expect_picture_matches_file(odd.c->pictures.source_picture, read_file(picture_path("orange_flower_101x77.bmp")), 101, 77);

    auto small = read_into_converter(picture_path("fig_bowl_160x100.bmp"));
    EXPECT_EQ(small.out, info_block(160, 100, 3));
    expect_picture_matches_file(small.c->pictures.source_picture, read_file(picture_path("fig_bowl_160x100.bmp")), 160, 100);
}

// The pixels are checked as well as the silence, because quiet may drop the text but must not
// change what is read.
TEST(BmpReader, QuietReadsTheSameAndPrintsNothing) {
    auto r = read_into_converter(picture_path("orange_flower_101x77.bmp"), true);
    EXPECT_EQ(r.out, "");
    expect_picture_matches_file(r.c->pictures.source_picture, read_file(picture_path("orange_flower_101x77.bmp")), 101, 77);
}

TEST(BmpReader, ShortFileWarnsOncePerMissingByteAndReadsThemAsZero) {
    // 3 x 2 bottom-up: rows of 9 pixel bytes and 3 fill bytes. Cutting 5
    // bytes takes the fill bytes and the last pixel's R and G of the second
    // row in the file, which is picture line 0.
    std::string whole = make_bmp({3, 2});
    // The whole file has 54 + 2 * 12 = 78 bytes, so 73 remain.
    auto r = read_into_converter(write_temp("short.bmp", whole.substr(0, whole.size() - 5)));
    std::string one = "ERROR: kolvane: Preliminary end of file\n";
    std::string expected;
    for (int i = 0; i < 5; ++i) expected += one;
    EXPECT_EQ(r.err, expected);
    uint8_t red, green, blue;
    kolvane_test::pattern_pixel(2, 0, red, green, blue);
    // Blue comes first in the file, so it is the one component of this pixel that survives the
    // cut.
    EXPECT_EQ(pixel(r.c->pictures.source_picture, 2, 0), (Rgb{0, 0, blue}));
    kolvane_test::pattern_pixel(1, 0, red, green, blue);
    EXPECT_EQ(pixel(r.c->pictures.source_picture, 1, 0), (Rgb{red, green, blue}));
    kolvane_test::pattern_pixel(2, 1, red, green, blue);
    EXPECT_EQ(pixel(r.c->pictures.source_picture, 2, 1), (Rgb{red, green, blue}));

    // Only the header: every pixel and fill byte of both rows is missing.
    auto header_only = read_into_converter(write_temp("header.bmp", whole.substr(0, 54)));
    // Two rows of 9 + 3 bytes make 24 warnings. Comparing lengths is enough here, as the text
    // itself is compared above.
    EXPECT_EQ(header_only.err.size(), 24 * one.size());
    EXPECT_EQ(pixel(header_only.c->pictures.source_picture, 0, 0), (Rgb{0, 0, 0}));
}

TEST(BmpReader, TruncatedBundledPictureStillConverts) {
    std::string dir = kolvane_test::make_temp_dir();
    std::string whole = read_file(picture_path("orange_flower_101x77.bmp"));
    // With rows of 304 bytes, the 1000 bytes are the last three rows of the file and 88 bytes of
    // the row before them.
    write_file(dir + "/cut.bmp", whole.substr(0, whole.size() - 1000));
    // --shutup silences standard output only: the 1000 warnings on standard error are still
    // expected.
    auto r = run_kolvane({dir + "/cut.bmp", "--otype", "bmp", "-o", dir + "/out.bmp", "--shutup"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::string one = "ERROR: kolvane: Preliminary end of file\n";
    EXPECT_EQ(r.err.size(), 1000 * one.size());
    EXPECT_EQ(r.err.substr(0, one.size()), one);
    // The output is a full 320 x 200 picture whatever the input size: 54 + 320 * 200 * 3 = 192054
    // bytes.
    EXPECT_EQ(read_file(dir + "/out.bmp").size(), 192054u);
}

// The reader's refusals, with the information block already printed where
// the checks come after it.
struct RefusalCase {
    const char* what;
    std::string file;
    // Everything expected on standard output: empty if the file is refused for its signature or
    // length, otherwise the information block, which is printed before the values are judged.
    std::string out;
    std::string message;
};

void PrintTo(const RefusalCase& t, std::ostream* os) { *os << t.what; }

class ReaderRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(ReaderRefusals, EndTheConversionWithStatus2) {
    const RefusalCase& t = GetParam();
    std::string dir = kolvane_test::make_temp_dir();
    write_file(dir + "/in.bmp", t.file);
    // Runs inside the folder with relative names, so the messages contain plain "in.bmp" and the
    // table can hold them as constants. Without --shutup the information block is printed and can
    // be compared.
    auto r = run_kolvane({"in.bmp", "--otype", "bmp", "-o", "out.bmp"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, t.out);
    EXPECT_EQ(r.err, "FATAL: kolvane: " + t.message);
    EXPECT_FALSE(kolvane_test::file_exists(dir + "/out.bmp"));
}

// Some cases fix the order of the checks. "X" is refused for its signature although it is also too
// short, while "B" matches as far as it goes and is reported as 1 of 54 bytes. The 8-bit RLE file
// breaks both the compression and the depth rule and must get the compression message.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderRefusals,
    testing::Values(
        RefusalCase{"empty", "", "", "error while reading input file \"in.bmp\"\n"},
        RefusalCase{"other_signature", "PK\3\4" + std::string(60, '\0'), "", "input file is not a BMP.\n"},
        RefusalCase{"one_other_byte", "X", "", "input file is not a BMP.\n"},
        RefusalCase{"only_the_first_signature_byte", "B", "",
                    "input file \"in.bmp\" is too short for a BMP (1 of 54 header bytes)\n"},
        RefusalCase{"header_cut_at_53", make_bmp({4, 2}).substr(0, 53), "",
                    "input file \"in.bmp\" is too short for a BMP (53 of 54 header bytes)\n"},
        RefusalCase{"rle_8_bit", make_bmp({4, 2, 8, 1}), info_block(4, 2, 1),
                    "Wrong compression type (no RLE please)\n"},
        RefusalCase{"uncompressed_32_bit", make_bmp({4, 2, 32}), info_block(4, 2, 4), "Colourdepth != 24\n"},
        RefusalCase{"width_321", make_bmp({321, 1}), info_block(321, 1, 3), "width > 320 pixels\n"},
        RefusalCase{"negative_width", make_bmp({-4, 2}), info_block(-4, 2, 3), "width < 0 pixels\n"},
        RefusalCase{"height_201", make_bmp({1, 201}), info_block(1, 201, 3), "height > 200 pixels\n"},
        RefusalCase{"height_minus_201", make_bmp({1, -201}), info_block(1, 201, 3), "height > 200 pixels\n"}));

TEST(BmpReader, MissingInputCannotBeOpened) {
    std::string dir = kolvane_test::make_temp_dir();
    auto r = run_kolvane({"nothere.bmp", "--otype", "bmp"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "FATAL: kolvane: can't open input file \"nothere.bmp\": No such file or directory\n");
    // An unknown option is taken as the name of an input file, so the message is the same as for a
    // missing file.
    auto odd = run_kolvane({"--foo"}, dir);
    EXPECT_EQ(odd.status, 2);
    EXPECT_EQ(odd.err, "FATAL: kolvane: can't open input file \"--foo\": No such file or directory\n");
}

TEST(BmpWriter, FixedHeaderBottomUpRowsAndRoundTrip) {
    auto c = new_converter();
    kolvane::RgbPicture& p = c->pictures.working_picture;
    for (int y = 0; y < kolvane::picture_height; ++y)
        for (int x = 0; x < kolvane::picture_width; ++x) {
            uint8_t red, green, blue;
            kolvane_test::pattern_pixel(x, y, red, green, blue);
            kolvane_test::set_pixel(p, x, y, {red, green, blue});
        }
    // Pure red makes the byte order visible: it must appear as 00 00 FF at 54 + 199 * 960 =
    // 191094, the start of the last row.
    kolvane_test::set_pixel(p, 0, 0, {255, 0, 0});
    std::string path = kolvane_test::make_temp_dir() + "/out.bmp";
    testing::internal::CaptureStdout();
    kolvane::write_picture_bmp(*c, path, p);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writing '" + path + "'\n");

    const std::string file = read_file(path);
    ASSERT_EQ(file.size(), 192054u);
    // The multi-byte fields are little-endian: 36 EE 02 is 0x2EE36 = 192054, the file size; 40 01
    // is 320, the width; 00 EE 02 is 0x2EE00 = 192000, the size of the pixel data. The height 200
    // is positive, which means bottom-up rows.
    const unsigned char header[54] = {'B', 'M', 0x36, 0xEE, 0x02, 0x00, 0, 0, 0, 0, 54, 0, 0, 0,
                                      40,  0,   0,    0,    0x40, 0x01, 0, 0, 200, 0, 0, 0, 1, 0,
                                      24,  0,   0,    0,    0,    0,    0x00, 0xEE, 0x02, 0x00,
                                      0,   0,   0,    0,    0,    0,    0,    0,    0,    0,
                                      0,   0,   0,    0};
    EXPECT_EQ(file.substr(0, 54), std::string(reinterpret_cast<const char*>(header), 54));
    // The top-left pixel is the first pixel of the last row, as B, G, R.
    EXPECT_EQ(file.substr(191094, 3), std::string("\x00\x00\xFF", 3));
    // Checked with the independent decoder before the round trip below, since a reader and writer
    // sharing the same mistake would still agree with each other.
    expect_picture_matches_file(p, file, 320, 200);

    auto back = read_into_converter(path);
    EXPECT_EQ(back.out, info_block(320, 200, 3));
    EXPECT_EQ(0, std::memcmp(back.c->pictures.source_picture.bytes, p.bytes, kolvane::picture_bytes));
}

// Both writes fall under one capture, so finding just the line for loud.bmp shows that the quiet
// write printed nothing.
TEST(BmpWriter, QuietWritesTheSameFileSilently) {
    auto c = new_converter();
    kolvane_test::fill_picture(c->pictures.result_picture, {1, 2, 3});
    std::string dir = kolvane_test::make_temp_dir();
    testing::internal::CaptureStdout();
    kolvane::write_picture_bmp(*c, dir + "/loud.bmp", c->pictures.result_picture);
    c->settings.quiet = 1;
    kolvane::write_picture_bmp(*c, dir + "/quiet.bmp", c->pictures.result_picture);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writing '" + dir + "/loud.bmp'\n");
    EXPECT_EQ(read_file(dir + "/quiet.bmp"), read_file(dir + "/loud.bmp"));
}

TEST(ProgramFile, LoadAddressThenTheImage) {
    std::vector<uint8_t> image(23040);
    // Since 7 is odd, any 256 successive bytes are all different, so an image written a few bytes
    // out of place fails the comparison.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    std::string dir = kolvane_test::make_temp_dir();
    struct Case {
        kolvane::OutputType type;
        size_t length;
        // High byte of the load address that the output type calls for; the low byte is 0 for
        // both, giving $2000 and $2100.
        char high;
    };
    kolvane::WorkerPool workers;
    for (const Case& t : {Case{kolvane::nufli, 23040, 0x20}, Case{kolvane::muifli, 44032, 0x21}}) {
        // Leaves the image as it is for the first case; for the second it keeps the 23040 pattern
        // bytes and appends 20992 bytes of 0x55.
        image.resize(t.length, 0x55);
        auto c = new_converter();
        c->settings.output_type = t.type;
        c->names.output_name = dir + "/out" + std::to_string(t.length);
        testing::internal::CaptureStdout();
        kolvane::write_output_file(*c, workers, image.data(), image.size());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writing '" + c->names.output_name + "'\n");
        const std::string file = read_file(c->names.output_name);
        // Stops the test on a wrong length, because the lines below index and compare the file
        // without checking bounds.
        ASSERT_EQ(file.size(), t.length + 2);
        EXPECT_EQ(file[0], '\0');
        EXPECT_EQ(file[1], t.high);
        EXPECT_EQ(0, std::memcmp(file.data() + 2, image.data(), t.length));
    }
}

TEST(ProgramFile, QuietAndFailures) {
    std::vector<uint8_t> image(23040, 0xAB);
    std::string dir = kolvane_test::make_temp_dir();
    kolvane::WorkerPool workers;
    auto c = new_converter();
    c->settings.quiet = 1;
    c->names.output_name = dir + "/quiet.nuf";
    testing::internal::CaptureStdout();
    kolvane::write_output_file(*c, workers, image.data(), image.size());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_file(c->names.output_name).size(), 23042u);

    // This Linux device can be opened, but writing to it fails for lack of space, so the write
    // error is reached rather than the open error.
    c->names.output_name = "/dev/full";
    // The call ends the process, so EXPECT_EXIT runs it in a child and this test goes on. The text
    // is a regular expression that is searched for in the child's standard error.
    EXPECT_EXIT(kolvane::write_output_file(*c, workers, image.data(), image.size()), testing::ExitedWithCode(2),
                "FATAL: kolvane: error while writing output file \"/dev/full\": No space left on device\n");
    c->names.output_name = dir + "/missing/x.nuf";
    EXPECT_EXIT(kolvane::write_output_file(*c, workers, image.data(), image.size()), testing::ExitedWithCode(2),
                "FATAL: kolvane: can't open output file \".*/missing/x.nuf\": No such file or directory\n");
    // The output may never be the input file itself.
    c->names.input_name = dir + "/quiet.nuf";
    // The doubled slash names the same file with a different string, so comparing the two names as
    // text would not be enough to refuse it.
    c->names.output_name = dir + "//quiet.nuf";
    EXPECT_EXIT(kolvane::write_output_file(*c, workers, image.data(), image.size()), testing::ExitedWithCode(2),
                "is the input file; give another name with -o");
    // Still 23040 + 2 bytes: the refusal must come before the file is opened for writing, which
    // would empty it.
    EXPECT_EQ(read_file(dir + "/quiet.nuf").size(), 23042u);
}

// Whole --otype bmp conversions of bundled pictures, pinned byte for byte.
// The pins were checked against an independent implementation of the
// quantisation rules before they were taken.
struct PinCase {
    const char* picture;
    std::vector<std::string> options;
    const char* fingerprint;
};

// Prints the options too, as a picture name alone does not say which conversion failed.
void PrintTo(const PinCase& t, std::ostream* os) {
    *os << t.picture;
    for (const std::string& o : t.options) *os << ' ' << o;
}

class BmpOutputPins : public testing::TestWithParam<PinCase> {};

TEST_P(BmpOutputPins, MatchTheirFingerprint) {
    const PinCase& t = GetParam();
    std::string out = kolvane_test::make_temp_dir() + "/out.bmp";
    std::vector<std::string> args{picture_path(t.picture), "--otype", "bmp", "-o", out, "--shutup"};
    args.insert(args.end(), t.options.begin(), t.options.end());
    auto r = run_kolvane(args);
    // Without a successful run there is no output worth comparing, so the test stops here and
    // shows the program's message.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string file = read_file(out);
    // Separates a file of the wrong length from one whose pixels changed; the fingerprint alone
    // could not tell them apart.
    EXPECT_EQ(file.size(), 192054u);
    EXPECT_EQ(kolvane_test::fingerprint(file), t.fingerprint);
}

// The two cat files hold the same picture, but their pins differ because the top-down one is
// converted with another destination palette. A deliberate change to the quantisation or to a
// palette used here requires new pins.
INSTANTIATE_TEST_SUITE_P(
    Pictures, BmpOutputPins,
    testing::Values(PinCase{"cat_320x200.bmp", {}, "5038fbbbd5dee9d8"},
                    PinCase{"paint_brushes_320x200.bmp", {"--src-palette", "deekay"}, "658c6e91cd2a3ad3"},
                    PinCase{"orange_flower_101x77.bmp", {"--dest-palette", "deekay", "--solid"}, "4521c3005c28d3a2"},
                    PinCase{"cat_320x200_topdown.bmp", {"--dest-palette", "deekay"}, "cfbc5d9358eff769"}));
