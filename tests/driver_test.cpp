// The driver's sequence for a C64 output type, seen from outside: solid
// colours for NUFLI although the report says the option was not given, the
// order of what follows the time line, and the error map of the working
// picture against the result picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/run_tool.h"

using kolvane_test::file_exists;
using kolvane_test::make_temp_dir;
using kolvane_test::picture_path;
using kolvane_test::read_file;
using kolvane_test::run_kolvane;
using kolvane_test::write_file;

namespace {

int byte(const std::string& s, size_t at) { return static_cast<uint8_t>(s[at]); }

// The distance between two pixels of two bottom-up 320 x 200 BMPs.
int pixel_distance(const std::string& a, const std::string& b, size_t at) {
    auto diff = [&](size_t i) {
        int d = byte(a, i) - byte(b, i);
        return d < 0 ? -d : d;
    };
    return (diff(at + 2) * 19661 + diff(at + 1) * 38666 + diff(at) * 7209) >> 16;
}

}  // namespace

TEST(DriverSlow, NufliQuantisesSolidAndMeasuresItsResult) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/pic.bmp", read_file(picture_path("paint_brushes_320x200.bmp")));
    // The working picture a NUFLI conversion aims at: solid colours only.
    auto quantised = run_kolvane({"pic.bmp", "--otype", "bmp", "--solid", "-o", "solid.bmp", "--shutup"}, dir);
    ASSERT_EQ(quantised.status, 0) << quantised.err;
    auto r = run_kolvane({"pic.bmp"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Reported before the default is resolved.
    EXPECT_NE(r.out.find("\nonly use solid colors: No\n"), std::string::npos);

    const std::string working = read_file(dir + "/solid.bmp");
    const std::string result = read_file(dir + "/pic_result.bmp");
    const std::string errormap = read_file(dir + "/pic_errormap.bmp");
    ASSERT_EQ(result.size(), 192054u);
    ASSERT_EQ(errormap.size(), 192054u);
    EXPECT_EQ(read_file(dir + "/pic         .nuf").size(), 23042u);
    EXPECT_EQ(errormap.substr(0, 54), result.substr(0, 54));
    EXPECT_FALSE(file_exists(dir + "/pic_flickermap.bmp"));

    double sum = 0;
    int erroneous = 0, wrong = 0;
    for (size_t at = 54; at < 192054; at += 3) {
        const int e = pixel_distance(working, result, at);
        sum += e;
        erroneous += e > 10;
        if ((byte(errormap, at) != e || byte(errormap, at + 1) != e || byte(errormap, at + 2) != e) && wrong++ < 5)
            ADD_FAILURE() << "error map byte " << at << " is " << byte(errormap, at) << " instead of " << e;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(erroneous, 0);

    char stats[128];
    std::snprintf(stats, sizeof stats, "Overall error: %.2f%%\nErroneous pixels (error>10) %d\n",
                  sum * 100.0 / (64000.0 * 256.0), erroneous);
    const std::string tail = std::string(stats) + "Writing './pic_errormap.bmp'\nWriting './pic_result.bmp'\n";
    const size_t time_line = r.out.find("\ncalc.time: ");
    ASSERT_NE(time_line, std::string::npos);
    const size_t after_time = r.out.find('\n', time_line + 1) + 1;
    EXPECT_EQ(r.out.substr(after_time), tail);
    const std::string before_time = "Writing './pic         .nuf'";
    EXPECT_EQ(r.out.substr(time_line - before_time.size(), before_time.size()), before_time);

    // --shutup: nothing on standard output, the same three files.
    auto quiet = run_kolvane({"pic.bmp", "--shutup", "-o", "quiet.nuf"}, dir);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(read_file(dir + "/quiet.nuf"), read_file(dir + "/pic         .nuf"));
    EXPECT_EQ(read_file(dir + "/quiet_result.bmp"), result);
    EXPECT_EQ(read_file(dir + "/quiet_errormap.bmp"), errormap);
}
