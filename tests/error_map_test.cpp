// The error map: each pixel's distance between the working picture and the
// result picture as a grey level, and the two statistics lines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "colour/colour.h"
#include "io/picture_files.h"
#include "support/converter_fixture.h"
#include "support/run_tool.h"

using kolvane_test::fill_picture;
using kolvane_test::new_converter;
using kolvane_test::pixel;
using kolvane_test::Rgb;
using kolvane_test::set_pixel;

// One row of the table: how to prepare the pictures, the exact text expected on standard output,
// and the grey level expected in two opposite corners. The rows are filled by position, so the
// field order matters.
struct ErrorMapCase {
    const char* what;
    // Fills working and result picture of a fresh converter.
    std::function<void(kolvane::Converter&)> make;
    const char* report;
    int error_at_0_0;
    int error_at_319_199;
};

// GoogleTest finds this overload through the argument's type and shows the case name in place of a
// raw byte dump.
void PrintTo(const ErrorMapCase& t, std::ostream* os) { *os << t.what; }

class ErrorMap : public testing::TestWithParam<ErrorMapCase> {};

// The corners are checked against literal numbers and the other pixels against colour_distance.
// The literals matter because the loop alone would still pass if colour_distance itself changed.
TEST_P(ErrorMap, GreyLevelsAndStatistics) {
    const ErrorMapCase& t = GetParam();
    auto c = new_converter();
    fill_picture(c->pictures.error_picture, {7, 7, 7});  // overwritten everywhere
    t.make(*c);
    // Capturing starts after the pictures are prepared, so the text compared is what
    // compute_error_map prints.
    testing::internal::CaptureStdout();
    kolvane::compute_error_map(c->settings, c->pictures, kolvane_test::test_workers());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), t.report);
    EXPECT_EQ(pixel(c->pictures.error_picture, 0, 0), (Rgb{t.error_at_0_0, t.error_at_0_0, t.error_at_0_0}));
    EXPECT_EQ(pixel(c->pictures.error_picture, 319, 199), (Rgb{t.error_at_319_199, t.error_at_319_199, t.error_at_319_199}));
    // Every pixel is grey: the distance of its two pictures' pixels.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const Rgb r = pixel(c->pictures.result_picture, x, y);
            const int e = kolvane::colour_distance(c->pictures.working_picture, x, y, r.r, r.g, r.b);
            ASSERT_EQ(pixel(c->pictures.error_picture, x, y), (Rgb{e, e, e})) << x << "," << y;
        }
}

// Rows that leave a picture unfilled rely on new_converter handing it out black: all_255, for
// instance, sets the result picture only and still expects a distance of 255.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorMap,
    testing::Values(
        ErrorMapCase{"identical",
                     [](kolvane::Converter& c) {
                         fill_picture(c.pictures.working_picture, {90, 40, 200});
                         fill_picture(c.pictures.result_picture, {90, 40, 200});
                     },
                     "Overall error: 0.00%\nErroneous pixels (error>10) 0\n", 0, 0},
        // Error 10 everywhere is not counted, error 11 is.
        ErrorMapCase{"error_10_everywhere",
                     [](kolvane::Converter& c) {
                         // Equal differences in all three channels give that difference as the
                         // distance, here 10. The percentage is 10 * 100 / 256 = 3.906, printed as
                         // 3.91.
                         fill_picture(c.pictures.working_picture, {100, 100, 100});
                         fill_picture(c.pictures.result_picture, {110, 110, 110});
                     },
                     "Overall error: 3.91%\nErroneous pixels (error>10) 0\n", 10, 10},
        ErrorMapCase{"error_11_at_three_pixels",
                     [](kolvane::Converter& c) {
                         // The errors add up to 3 * 11 + 10 = 43 over 64000 pixels, far too little
                         // to show in two decimals, so only the pixel count reveals them.
                         for (auto [x, y] : {std::pair{0, 0}, std::pair{319, 199}, std::pair{160, 100}})
                             set_pixel(c.pictures.result_picture, x, y, {11, 11, 11});
                         // A lone error of 10 sits on the threshold and must not raise the count
                         // to 4.
                         set_pixel(c.pictures.result_picture, 5, 5, {10, 10, 10});
                     },
                     "Overall error: 0.00%\nErroneous pixels (error>10) 3\n", 11, 11},
        // Percent of 256, not 255: the largest error reads 99.61.
        ErrorMapCase{"all_255",
                     [](kolvane::Converter& c) { fill_picture(c.pictures.result_picture, {255, 255, 255}); },
                     "Overall error: 99.61%\nErroneous pixels (error>10) 64000\n", 255, 255},
        ErrorMapCase{"one_255",
                     [](kolvane::Converter& c) {
                         fill_picture(c.pictures.working_picture, {255, 255, 255});
                         fill_picture(c.pictures.result_picture, {255, 255, 255});
                         // The last pixel of the picture is the only wrong one, so a loop that
                         // stops short would report 0 erroneous pixels.
                         set_pixel(c.pictures.result_picture, 319, 199, {0, 0, 0});
                     },
                     "Overall error: 0.00%\nErroneous pixels (error>10) 1\n", 0, 255},
        // Half the picture off by pure red (76): 38 on average, 14.84%.
        ErrorMapCase{"top_half_red",
                     [](kolvane::Converter& c) {
                         // Rows 100 to 199 stay equal in both pictures, which gives 32000 wrong
                         // pixels and a 0 in the bottom corner.
                         for (int y = 0; y < 100; ++y)
                             for (int x = 0; x < 320; ++x) set_pixel(c.pictures.result_picture, x, y, {255, 0, 0});
                     },
                     "Overall error: 14.84%\nErroneous pixels (error>10) 32000\n", 76, 0}));

// Two converters get the same pictures and differ only in the quiet setting, so any difference
// between their maps comes from that setting.
TEST(ErrorMapQuiet, PrintsNothingButFillsTheMap) {
    auto loud = new_converter();
    auto quiet = new_converter();
    quiet->settings.quiet = 1;
    for (auto* c : {loud.get(), quiet.get()}) {
        // The pattern varies along both axes, so misplaced rows or columns would show. Masking
        // keeps channels within a byte: x = 300 becomes 44.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                set_pixel(c->pictures.result_picture, x, y, {x & 0xFF, y, (x * y) & 0xFF});
    }
    // GoogleTest allows one capture of standard output at a time, so each must be fetched before
    // the next begins.
    testing::internal::CaptureStdout();
    kolvane::compute_error_map(quiet->settings, quiet->pictures, kolvane_test::test_workers());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    kolvane::compute_error_map(loud->settings, loud->pictures, kolvane_test::test_workers());
    // The loud report is fetched only to end the capture; its text is covered by the table above.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, std::memcmp(quiet->pictures.error_picture.bytes, loud->pictures.error_picture.bytes, kolvane::picture_bytes));
    EXPECT_EQ(pixel(quiet->pictures.error_picture, 200, 100), pixel(loud->pictures.error_picture, 200, 100));
    // Guards against two maps that agree because neither was filled. The result pixel here is
    // (200, 100, 32), as 200 * 100 & 0xFF is 32, and it is compared with black.
    EXPECT_NE(pixel(quiet->pictures.error_picture, 200, 100), (Rgb{0, 0, 0}));

    // Written as a side file, the quiet map is the same file.
    std::string dir = kolvane_test::make_temp_dir();
    // The whole converter is passed along, so the quiet setting reaches the writer too and must
    // not alter the bytes of the file.
    kolvane::write_picture_bmp(*quiet, dir + "/quiet.bmp", quiet->pictures.error_picture);
    testing::internal::CaptureStdout();
    kolvane::write_picture_bmp(*loud, dir + "/loud.bmp", loud->pictures.error_picture);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kolvane_test::read_file(dir + "/quiet.bmp"), kolvane_test::read_file(dir + "/loud.bmp"));
}
