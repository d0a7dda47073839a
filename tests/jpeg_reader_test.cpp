// JPEG input: pictures encoded with libjpeg from the bundled BMPs, baseline
// and progressive, colour and grey, compared with their source within the
// loss of the compression; the size limits; damaged files; and the whole
// program on JPEG input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/picture_files.h"
#include "support/picture_encoders.h"
#include "support/run_tool.h"

using namespace kolvane;

namespace {

std::unique_ptr<Converter> quiet_converter() {
    std::unique_ptr<Converter> c(create_converter());
    c->settings.quiet = 1;
    return c;
}

std::string decode(Converter& c, const std::string& file) {
    return decode_jpeg(c, "pic.jpg", reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

std::string info_block(int width, int height) {
    return "JPEG-information:\n-----------------\nsizex: " + std::to_string(width) +
           "\nsizey: " + std::to_string(height) + "\nbytes per pixel: 3\n\n";
}

std::string bundled_jpeg(const char* file, bool progressive, int quality = 95) {
    const auto p = kolvane_test::bundled_bmp_pixels(file);
    return kolvane_test::encode_jpeg(p.rgb, p.width, p.height, 3, quality, progressive);
}

// Mean absolute difference per channel between the decoded picture and its
// source inside the picture, and the number of non-black bytes outside.
struct Comparison {
    double mean_difference;
    int outside;
};
Comparison compare(const Converter& c, const std::vector<uint8_t>& rgb, int width, int height, int components) {
    long long sum = 0;
    int outside = 0;
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            for (int k = 0; k < 3; ++k) {
                const int got = c.pictures.source_picture.bytes[y * picture_row_bytes + x * 3 + k];
                if (x < width && y < height)
                    sum += std::abs(got - rgb[(static_cast<size_t>(y) * width + x) * components + k % components]);
                else if (got != 0)
                    ++outside;
            }
    return {static_cast<double>(sum) / (static_cast<double>(width) * height * 3), outside};
}

}  // namespace

// Colour pictures, baseline and progressive, land in the top-left corner
// with the rest black and stay within the compression's loss of the BMP
// they were made from.
TEST(JpegReader, GivesTheBmpsSourcePictureWithinTheCompressionLoss) {
    for (const char* file : {"cat_320x200.bmp", "orange_flower_101x77.bmp", "fig_bowl_160x100.bmp"})
        for (bool progressive : {false, true}) {
            const std::string label = std::string(file) + (progressive ? " progressive" : " baseline");
            const auto p = kolvane_test::bundled_bmp_pixels(file);
            auto c = quiet_converter();
            ASSERT_EQ(decode(*c, bundled_jpeg(file, progressive)), "") << label;
            EXPECT_EQ(c->pictures.input_width, p.width) << label;
            EXPECT_EQ(c->pictures.input_height, p.height) << label;
            EXPECT_EQ(c->pictures.input_bytes_per_pixel, 3) << label;
            const Comparison r = compare(*c, p.rgb, p.width, p.height, 3);
            EXPECT_LT(r.mean_difference, 5.0) << label;  // 2.6 to 3.5 at quality 95 with 4:2:0 chroma
            EXPECT_EQ(r.outside, 0) << label;
        }
}

// A grey JPEG gives equal R, G and B, close to the grey it was made from.
TEST(JpegReader, SpreadsGreyToAllThreeChannels) {
    const auto p = kolvane_test::bundled_bmp_pixels("orange_flower_101x77.bmp");
    std::vector<uint8_t> grey;
    for (size_t i = 0; i < p.rgb.size(); i += 3)
        grey.push_back(static_cast<uint8_t>((p.rgb[i] * 3 + p.rgb[i + 1] * 6 + p.rgb[i + 2]) / 10));
    for (bool progressive : {false, true}) {
        auto c = quiet_converter();
        ASSERT_EQ(decode(*c, kolvane_test::encode_jpeg(grey, p.width, p.height, 1, 95, progressive)), "");
        int unequal = 0;
        for (int i = 0; i < picture_bytes; i += 3)
            if (c->pictures.source_picture.bytes[i] != c->pictures.source_picture.bytes[i + 1] ||
                c->pictures.source_picture.bytes[i] != c->pictures.source_picture.bytes[i + 2])
                ++unequal;
        EXPECT_EQ(unequal, 0) << progressive;
        const Comparison r = compare(*c, grey, p.width, p.height, 1);
        EXPECT_LT(r.mean_difference, 2.0) << progressive;
        EXPECT_EQ(r.outside, 0) << progressive;
    }
}

// Only damage is refused: a JFIF header of a later revision than libjpeg
// knows, which it merely warns about, still gives the picture.
TEST(JpegReader, AcceptsALaterJfifRevision) {
    std::string jpeg = bundled_jpeg("orange_flower_101x77.bmp", false);
    ASSERT_EQ(jpeg.compare(6, 5, std::string("JFIF\0", 5)), 0);
    jpeg[11] = 3;
    auto c = quiet_converter();
    EXPECT_EQ(decode(*c, jpeg), "");
    EXPECT_EQ(c->pictures.input_width, 101);
}

// The size is printed and checked as soon as the frame header is read:
// a header that announces a huge picture whose data the file lacks still
// gets the size message.
TEST(JpegReader, RefusesPicturesLargerThan320By200) {
    struct Case {
        int width, height;
        bool header_only;
        const char* message;
    };
    const Case cases[] = {
        {321, 8, false, "width > 320 pixels\n"},    {8, 201, false, "height > 200 pixels\n"},
        {321, 201, false, "width > 320 pixels\n"},  {320, 201, false, "height > 200 pixels\n"},
        {60000, 50000, true, "width > 320 pixels\n"}, {16, 40000, true, "height > 200 pixels\n"},
    };
    for (const Case& t : cases) {
        const std::string label = std::to_string(t.width) + " x " + std::to_string(t.height);
        const int w = t.header_only ? 16 : t.width, h = t.header_only ? 16 : t.height;
        std::string jpeg = kolvane_test::encode_jpeg(std::vector<uint8_t>(static_cast<size_t>(w) * h * 3, 90), w, h, 3,
                                                     80, false);
        if (t.header_only) {
            const size_t frame = kolvane_test::jpeg_frame_offset(jpeg);
            ASSERT_NE(frame, std::string::npos);
            jpeg[frame + 5] = static_cast<char>(t.height >> 8);
            jpeg[frame + 6] = static_cast<char>(t.height);
            jpeg[frame + 7] = static_cast<char>(t.width >> 8);
            jpeg[frame + 8] = static_cast<char>(t.width);
            jpeg.resize(kolvane_test::jpeg_scan_data_offset(jpeg) + 4);
        }
        std::unique_ptr<Converter> c(create_converter());
        testing::internal::CaptureStdout();
        const std::string message = decode(*c, jpeg);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(message, t.message) << label;
        EXPECT_EQ(out, info_block(t.width, t.height)) << label;
    }
}

// Cut files and broken entropy-coded data are refused with a message that
// names the file, instead of being filled up with made-up pixels; the
// source picture is not touched and libjpeg prints nothing.
TEST(JpegReader, RefusesDamagedFiles) {
    const std::string baseline = bundled_jpeg("orange_flower_101x77.bmp", false);
    const std::string progressive = bundled_jpeg("orange_flower_101x77.bmp", true);
    const size_t scan = kolvane_test::jpeg_scan_data_offset(baseline);
    const size_t first_scan = kolvane_test::jpeg_scan_data_offset(progressive);
    ASSERT_NE(scan, std::string::npos);
    ASSERT_NE(first_scan, std::string::npos);

    // Stuffed FF bytes read as a run of 1 bits, which no Huffman code is.
    auto bad_huffman = [](std::string j, size_t at) {
        for (size_t k = 0; k < 64; k += 2) {
            j[at + k] = static_cast<char>(0xFF);
            j[at + k + 1] = 0;
        }
        return j;
    };
    std::string bad_frame = baseline;  // a frame of no components
    bad_frame[kolvane_test::jpeg_frame_offset(baseline) + 9] = 0;

    struct Case {
        const char* label;
        std::string file;
        bool header_read;  // the information block comes before the failure
    };
    const Case cases[] = {
        {"only the start marker", baseline.substr(0, 2), false},
        {"cut in the tables", baseline.substr(0, scan / 2), false},
        {"cut in the scan", baseline.substr(0, (scan + baseline.size()) / 2), true},
        {"cut before the end marker", baseline.substr(0, baseline.size() - 2), true},
        {"progressive, cut in a later scan", progressive.substr(0, progressive.size() * 3 / 4), true},
        {"bad Huffman data", bad_huffman(baseline, scan + 200), true},
        {"progressive, bad Huffman data", bad_huffman(progressive, first_scan + 100), true},
        {"bad frame header", bad_frame, false},
    };
    for (const Case& t : cases) {
        std::unique_ptr<Converter> c(create_converter());
        std::memset(c->pictures.source_picture.bytes, 0x55, picture_bytes);
        testing::internal::CaptureStdout();
        const std::string message = decode(*c, t.file);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(message.rfind("can't read JPEG file \"pic.jpg\": ", 0), 0u) << t.label << ": " << message;
        EXPECT_GT(message.size(), std::string("can't read JPEG file \"pic.jpg\": \n").size()) << t.label;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << t.label << ": " << message;
        EXPECT_EQ(out, t.header_read ? info_block(101, 77) : "") << t.label;
        for (int i = 0; i < picture_bytes; ++i)
            if (c->pictures.source_picture.bytes[i] != 0x55) {
                ADD_FAILURE() << t.label << ": source picture changed at byte " << i;
                break;
            }
    }
}

// Through the program: a JPEG converts, reporting itself as a JPEG; a
// damaged one ends with one fatal line, status 2 and no output file, with at
// most the information block on standard output.
TEST(JpegReader, ConvertsOrRefusesThroughTheProgram) {
    const std::string dir = kolvane_test::make_temp_dir();
    const std::string good = bundled_jpeg("fig_bowl_160x100.bmp", true);
    kolvane_test::write_file(dir + "/bowl.jpg", good);
    const auto ok = kolvane_test::run_kolvane({dir + "/bowl.jpg", "--otype", "bmp", "-o", dir + "/bowl.bmp"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    EXPECT_EQ(ok.out.rfind(info_block(160, 100), 0), 0u) << ok.out;
    EXPECT_EQ(kolvane_test::read_file(dir + "/bowl.bmp").size(), 192054u);

    const size_t scan = kolvane_test::jpeg_scan_data_offset(good);
    kolvane_test::write_file(dir + "/cut.jpg", good.substr(0, scan + 300));
    kolvane_test::write_file(dir + "/tall.jpg", kolvane_test::encode_jpeg(std::vector<uint8_t>(8 * 201 * 3, 7), 8, 201, 3, 80, false));
    for (bool shutup : {false, true})
        for (const char* name : {"cut.jpg", "tall.jpg"}) {
            const std::string path = dir + "/" + name;
            std::vector<std::string> args = {path, "--otype", "bmp", "-o", dir + "/out.bmp"};
            if (shutup) args.push_back("--shutup");
            const auto r = kolvane_test::run_kolvane(args);
            const std::string label = std::string(name) + (shutup ? " --shutup" : "");
            EXPECT_EQ(r.status, 2) << label;
            if (std::string(name) == "tall.jpg") {
                EXPECT_EQ(r.err, "FATAL: kolvane: height > 200 pixels\n") << label;
                EXPECT_EQ(r.out, shutup ? "" : info_block(8, 201)) << label;
            } else {
                const std::string prefix = "FATAL: kolvane: can't read JPEG file \"" + path + "\": ";
                EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << label << ": " << r.err;
                EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label << ": " << r.err;
                EXPECT_EQ(r.out, shutup ? "" : info_block(160, 100)) << label;
            }
            EXPECT_FALSE(kolvane_test::file_exists(dir + "/out.bmp")) << label;
        }
}
