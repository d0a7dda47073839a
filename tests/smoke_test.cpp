/*
 * Runs the tool once with BMP output and checks its exit status and the size of the file.
 */
#include <gtest/gtest.h>

#include "support/run_tool.h"

TEST(Smoke, BmpOutputRuns) {
    std::string dir = kolvane_test::make_temp_dir();
    auto r = kolvane_test::run_kolvane({kolvane_test::picture_path("cat_320x200.bmp"), "--otype", "bmp", "-o", dir + "/out.bmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    // 54 header bytes plus 320 * 200 * 3 pixel bytes.
    EXPECT_EQ(kolvane_test::read_file(dir + "/out.bmp").size(), 192054u);
}
