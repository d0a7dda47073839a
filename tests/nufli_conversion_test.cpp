// Whole NUFLI conversions of real photos: the .nuf file, decoded as the C64
// shows it, must give the result picture, and the outputs are pinned.
#include <gtest/gtest.h>

#include "core/converter.h"
#include "support/nuf_decoder.h"
#include "support/run_tool.h"

using namespace kolvane_test;

namespace {

struct PhotoCase {
    const char* picture;
    const char* nuf;     // fingerprints of the .nuf file without the displayer,
    const char* result;  // of the result BMP
    const char* out;     // and of standard output without the calc.time line
};

void PrintTo(const PhotoCase& pc, std::ostream* os) { *os << pc.picture; }

void check_photo(const PhotoCase& pc) {
    // Converted inside a fresh directory under a short name, so that the
    // printed names do not depend on where the tests run.
    const std::string dir = make_temp_dir();
    write_file(dir + "/pic.bmp", read_file(picture_path(pc.picture)));
    const ToolRun run = run_kolvane({"pic.bmp"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::string nuf = read_file(dir + "/pic         .nuf");
    const std::string result = read_file(dir + "/pic_result.bmp");
    ASSERT_EQ(nuf.size(), 23042u);
    ASSERT_EQ(result.size(), 192054u);
    EXPECT_TRUE(file_exists(dir + "/pic_errormap.bmp"));

    const NufDecoded decoded = decode_nuf(nuf);
    EXPECT_EQ(decoded.problem, "");
    const std::vector<int> shown = bmp_colour_indices(result, kolvane::pepto);
    int mismatches = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const size_t i = static_cast<size_t>(y * 320 + x);
            // Without --flibug the leftmost 24 pixels are black in the result
            // picture, and a black sprite covers them in the file.
            if (x < 24) {
                EXPECT_EQ(shown[i], 0) << "x " << x << " y " << y;
            }
            if (decoded.colour[i] != shown[i] && ++mismatches <= 10)
                ADD_FAILURE() << "x " << x << " y " << y << ": file shows " << decoded.colour[i]
                              << ", result picture " << shown[i];
        }
    }
    EXPECT_EQ(mismatches, 0);

    EXPECT_NE(run.out.find("Processing normal colums: Pr0ncessing line #198 on colum 5    \n\x1b[A\n"
                           "Processing colum 39: Pr0ncessing line #0   \n\x1b[A"),
              std::string::npos);
    EXPECT_NE(run.out.find("Processing colum 39: Pr0ncessing line #198   \n\x1b[A\nWriting './pic         .nuf'\n"
                           "calc.time: "),
              std::string::npos);

    EXPECT_EQ(fingerprint(nuf_without_displayer(nuf)), pc.nuf);
    EXPECT_EQ(fingerprint(result), pc.result);
    EXPECT_EQ(fingerprint(without_calc_time(run.out)), pc.out);
}

std::string case_name(const ::testing::TestParamInfo<PhotoCase>& info) {
    std::string name = info.param.picture;
    name = name.substr(0, name.find('.'));
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// One photo also runs in the sanitizer build; the others only in the
// plain one.
class NufliPhoto : public ::testing::TestWithParam<PhotoCase> {};
class SlowNufliPhoto : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(NufliPhoto, FileShowsTheResultPictureAndOutputsArePinned) { check_photo(GetParam()); }
TEST_P(SlowNufliPhoto, FileShowsTheResultPictureAndOutputsArePinned) { check_photo(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    RealPhotos, NufliPhoto,
    ::testing::Values(PhotoCase{"cat_320x200.bmp", "cd460a81fc74a194", "27c3fa0814c432cc", "2b61ef6694ee9175"}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    RealPhotos, SlowNufliPhoto,
    ::testing::Values(PhotoCase{"astronaut_320x200.bmp", "b4006a20546aaba8", "d6149a205a73dc21", "366997b725f304ab"},
                      PhotoCase{"coffee_320x200.bmp", "2c66ac4e7329529c", "8a2694a226cc251a", "a342888da5191a76"},
                      PhotoCase{"mountain_meadow_320x200.bmp", "6b8234fd19a556e0", "a7a51bedcb55bbfb", "a4d29061d4613f3a"},
                      PhotoCase{"c64pepto_boulder_tiles_320x200.bmp", "affebb12d5d06175", "182e6b93e4e49098", "fa462215c43b8947"},
                      PhotoCase{"fig_bowl_160x100.bmp", "5ed533bb935fe93b", "bbf5f5e8ca80aeac", "a0d19f9993bace2d"}),
    case_name);

}  // namespace
