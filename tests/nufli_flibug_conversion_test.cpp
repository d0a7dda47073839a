// Whole conversions with --flibug: the leftmost 24 pixels are converted,
// the .nuf file shows the result picture over all 320 columns, and the
// outputs are pinned.
#include <gtest/gtest.h>

#include <set>

#include "core/converter.h"
#include "displayer/nufli_displayer_layout.h"
#include "support/nuf_decoder.h"
#include "support/run_tool.h"

using namespace kolvane_test;

namespace {

struct FliBugCase {
    const char* picture;
    bool multipass;
    const char* nuf;     // fingerprints of the .nuf file without the displayer
    const char* result;  // and of the result BMP
};

class FliBugPhotoSlow : public ::testing::TestWithParam<FliBugCase> {};

TEST_P(FliBugPhotoSlow, FileShowsTheResultPictureOverAllColumns) {
    const FliBugCase& fc = GetParam();
    const std::string dir = make_temp_dir();
    write_file(dir + "/pic.bmp", read_file(picture_path(fc.picture)));
    std::vector<std::string> args = {"pic.bmp", "--flibug", "--shutup"};
    if (fc.multipass) args.push_back("--multipass");
    const ToolRun run = run_kolvane(args, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");

    const std::string nuf = read_file(dir + "/pic         .nuf");
    const std::string result = read_file(dir + "/pic_result.bmp");
    ASSERT_EQ(nuf.size(), 23042u);
    ASSERT_EQ(result.size(), 192054u);

    const NufDecoded decoded = decode_nuf(nuf);
    EXPECT_EQ(decoded.problem, "");
    const std::vector<int> shown = bmp_colour_indices(result, kolvane::pepto);
    int mismatches = 0;
    std::set<int> left_colours;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const size_t i = static_cast<size_t>(y * 320 + x);
            if (x < 24) left_colours.insert(shown[i]);
            if (decoded.colour[i] != shown[i] && ++mismatches <= 10)
                ADD_FAILURE() << "x " << x << " y " << y << ": file shows " << decoded.colour[i]
                              << ", result picture " << shown[i];
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The left area is converted: not black, and in several colours.
    EXPECT_GE(left_colours.size(), 4u);
    EXPECT_EQ(left_colours.count(-1), 0u);

    // A bug register never switches to light grey on the bug lines, where
    // the bitmap is light grey anyway (y mod 8 >= 2; row k acts from line
    // 2k - 1, its change is recorded from line 2k).
    const auto& columns = kolvane::nufli_displayer::switch_columns;
    for (int k = 1; k <= 100; ++k) {
        if ((2 * k) % 8 < 2) continue;
        for (int column : columns) {
            const int v = static_cast<uint8_t>(nuf[static_cast<size_t>(column + k - 0x2000 + 2)]);
            const int high = v >> 4;
            if (high == 0x5 || high == 0x6 || high == 0x7 || high == 0xe) {
                EXPECT_NE(v & 15, 15) << "row " << k;
            }
        }
    }

    EXPECT_EQ(fingerprint(nuf_without_displayer(nuf)), fc.nuf);
    EXPECT_EQ(fingerprint(result), fc.result);
}

INSTANTIATE_TEST_SUITE_P(RealPhotos, FliBugPhotoSlow,
                         ::testing::Values(FliBugCase{"cat_320x200.bmp", false, "7dfb00a76ee287b1", "41bda84d92a28465"},
                                           FliBugCase{"coffee_320x200.bmp", false, "b77dda5d3047a6ad", "ecc5a102368a2976"},
                                           FliBugCase{"mountain_meadow_320x200.bmp", true, "4040a6b8cf076e7f",
                                                      "dd5fd9d230104c65"},
                                           FliBugCase{"cat_320x200.bmp", true, "4e9442dc59b2e567", "fc386de56d243642"}),
                         [](const ::testing::TestParamInfo<FliBugCase>& info) {
                             std::string name = info.param.picture;
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name + (info.param.multipass ? "_multipass" : "");
                         });

}  // namespace
