// Whole MUIFLI conversions of real photos: the .mui file, decoded as the
// C64 shows it, must give the result picture (the average of its two
// frames) and the flicker map, and the outputs are pinned.
#include <gtest/gtest.h>

#include "core/converter.h"
#include "support/mui_decoder.h"
#include "support/run_tool.h"

using namespace kolvane_test;

namespace {

struct PhotoCase {
    const char* picture;
    std::vector<std::string> options;
    const char* mui;         // fingerprints of the .mui file without the displayer,
    const char* result;      // the result BMP,
    const char* flickermap;  // the flicker map
    const char* out;         // and standard output without the calc.time line
};

void PrintTo(const PhotoCase& pc, std::ostream* os) {
    *os << pc.picture;
    for (const std::string& o : pc.options) *os << " " << o;
}

void check_photo(const PhotoCase& pc) {
    // Converted inside a fresh directory under a short name, so that the
    // printed names do not depend on where the tests run.
    const std::string dir = make_temp_dir();
    write_file(dir + "/pic.bmp", read_file(picture_path(pc.picture)));
    std::vector<std::string> args{"pic.bmp", "--otype", "muifli"};
    args.insert(args.end(), pc.options.begin(), pc.options.end());
    const ToolRun run = run_kolvane(args, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string mui = read_file(dir + "/pic         .mui");
    const std::string result = read_file(dir + "/pic_result.bmp");
    const std::string flicker = read_file(dir + "/pic_flickermap.bmp");
    ASSERT_EQ(mui.size(), 44034u);
    ASSERT_EQ(result.size(), 192054u);
    ASSERT_EQ(flicker.size(), 192054u);
    EXPECT_TRUE(file_exists(dir + "/pic_errormap.bmp"));

    const MuiDecoded decoded = decode_mui(mui);
    EXPECT_EQ(decoded.problem, "");
    const std::string average = mui_average_pixels(decoded, kolvane::pepto);
    const std::string flicker_expected = mui_flicker_pixels(decoded, kolvane::pepto);
    int mismatches = 0, flicker_mismatches = 0;
    for (size_t i = 0; i < 192000; ++i) {
        if (average[i] != result[54 + i] && ++mismatches <= 10) {
            const size_t pixel = i / 3;
            ADD_FAILURE() << "x " << pixel % 320 << " y " << 199 - pixel / 320 << ": the frames average to another colour";
        }
        if (flicker_expected[i] != flicker[54 + i]) ++flicker_mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(flicker_mismatches, 0);

    // Every phase ends its progress lines with a plain new line, in order.
    const size_t census = run.out.find("Searching for used colors per block: Pr0ncessing line #199\n\x1b[A\n");
    const size_t sprites = run.out.find("Searching for best sprite colours: Pr0ncessing line #");
    const size_t blocks = run.out.find("Searching for best paper/ink colours and combinations: Pr0ncessing line #198   ");
    const size_t bitmaps = run.out.find("Rendering bitmaps: Pr0ncessing line #199   \n\x1b[A\nWriting './pic         .mui'\ncalc.time: ");
    EXPECT_NE(census, std::string::npos);
    EXPECT_LT(census, sprites);
    EXPECT_LT(sprites, blocks);
    EXPECT_LT(blocks, bitmaps);
    EXPECT_NE(bitmaps, std::string::npos);
    EXPECT_NE(run.out.find("Writing './pic_flickermap.bmp'\nOverall error: "), std::string::npos);

    EXPECT_EQ(fingerprint(mui_without_displayer(mui)), pc.mui);
    EXPECT_EQ(fingerprint(result), pc.result);
    EXPECT_EQ(fingerprint(flicker), pc.flickermap);
    EXPECT_EQ(fingerprint(without_calc_time(run.out)), pc.out);
}

std::string case_name(const ::testing::TestParamInfo<PhotoCase>& info) {
    std::string name = info.param.picture;
    name = name.substr(0, name.find('.'));
    for (const std::string& o : info.param.options) name += "_" + o;
    std::string clean;
    for (char ch : name)
        if (isalnum(static_cast<unsigned char>(ch)) || ch == '_') clean += ch;
    return clean;
}

// A few conversions also run in the sanitizer build; the others only in
// the plain one.
class MuifliPhoto : public ::testing::TestWithParam<PhotoCase> {};
class SlowMuifliPhoto : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(MuifliPhoto, FileShowsTheResultPictureAndOutputsArePinned) { check_photo(GetParam()); }
TEST_P(SlowMuifliPhoto, FileShowsTheResultPictureAndOutputsArePinned) { check_photo(GetParam()); }

INSTANTIATE_TEST_SUITE_P(RealPhotos, MuifliPhoto,
                         ::testing::Values(PhotoCase{"astronaut_320x200.bmp", {"-b"}, "5d91767f0a0ac8d0", "76b8dceb1b34ed04", "0324266e876fc542", "3df7d3dce9c11826"},
                                           PhotoCase{"mountain_meadow_320x200.bmp", {"--anything-goes"}, "319520904e8b7c83", "b5a0499d3fc6bc3b", "3eca0b76d8aaadc2", "82262ecdd027b6ca"},
                                           PhotoCase{"cat_320x200.bmp", {}, "93ba529e790ed521", "1b0ac1d4e03a3b4d", "dc5cabe169b05814", "f17dd48e37a33887"},
                                           PhotoCase{"cat_320x200.bmp", {"--dither"}, "a503757b010b8a2c", "2c0994a912130691", "9ecee00181a2eb7a", "457e19a9e6d0f7dc"}), case_name);

INSTANTIATE_TEST_SUITE_P(
    RealPhotos, SlowMuifliPhoto,
    ::testing::Values(PhotoCase{"cat_320x200.bmp", {"-d"}, "1fd8711f29ea322e", "1b0ac1d4e03a3b4d", "9e5f4430b3951c72", "83f14f90b6d35765"},
                      PhotoCase{"coffee_320x200.bmp", {}, "72578da9f89fe771", "37ec66bd55c311a1", "e3bad6b2ae3e7846", "4c9ac25862282e78"},
                      PhotoCase{"coffee_320x200.bmp", {"-d"}, "b2b7483532efd673", "37ec66bd55c311a1", "2daf14a665a84552", "22bf940a01707156"},
                      PhotoCase{"astronaut_320x200.bmp", {"-b", "-d"}, "f979aa215981f987", "76b8dceb1b34ed04", "66172c392393c292", "0dc25f3fa0b415dc"},
                      PhotoCase{"paint_brushes_320x200.bmp", {"--2sprite", "--solid", "--bugcol", "6"}, "edcd051f0320a5a8", "f8b74c95e755834b", "e2846e400a091b7c", "d7a5e5e580c42a58"},
                      PhotoCase{"mountain_meadow_320x200.bmp", {"--dither", "-d"}, "cf44ff76e6ea3fee", "f76d9382077f1d8c", "944e820fddf1e3d0", "b35d86103a4ec563"},
                      PhotoCase{"fig_bowl_160x100.bmp", {"--dither", "--2ink", "--2paper"}, "6790316ef435d25b", "c1f6c79d99f29dce", "33b6c86e337eb746", "d19bff1a2d3ca5f7"}),
    case_name);

}  // namespace
