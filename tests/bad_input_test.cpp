// Broken and hostile input files: every refusal is one fatal message with
// exit status 2 and leaves no file behind; pixel data cut short is not a
// refusal but one warning per missing byte. Pipes, FIFOs and /dev/stdin are
// read like files, and no input is read beyond a bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/picture_encoders.h"
#include "support/run_tool.h"

using kolvane_test::run_kolvane;

namespace {

const std::string fatal_prefix = "FATAL: kolvane: ";
const std::string eof_warning = "ERROR: kolvane: Preliminary end of file\n";

void put16(std::string& b, size_t at, uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct BmpShape {
    int32_t width = 2;
    int32_t height = 2;
    uint32_t bits = 24;
    uint32_t compression = 0;
    int64_t pixel_offset = -1;  // -1: right after the 54 header bytes
    int64_t pixel_bytes = -1;   // -1: exactly what width and height need
};

// A BMP header of the given shape followed by white pixel bytes; without
// pixel bytes the file ends after the header, wherever the offset points.
std::string bmp_file(const BmpShape& s) {
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    const uint32_t offset = s.pixel_offset < 0 ? 54 : static_cast<uint32_t>(s.pixel_offset);
    put32(b, 10, offset);
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(s.width));
    put32(b, 22, static_cast<uint32_t>(s.height));
    put16(b, 26, 1);
    put16(b, 28, s.bits);
    put32(b, 30, s.compression);
    int64_t rows = s.height < 0 ? -static_cast<int64_t>(s.height) : s.height;
    int64_t row_bytes = (static_cast<int64_t>(s.width) * 3 + 3) / 4 * 4;
    int64_t data = s.pixel_bytes < 0 ? rows * row_bytes : s.pixel_bytes;
    if (offset > 54 && data > 0) b.append(offset - 54, '\0');
    b.append(static_cast<size_t>(data), '\xFF');
    put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

struct Refusal {
    const char* what;
    std::string bytes;
    std::string message;  // after the prefix; %s stands for the input name
    const char* stdout_part = "";
};

std::string header_bytes(size_t n) { return bmp_file({}).substr(0, n); }

BmpShape shape(int32_t width, int32_t height, uint32_t bits = 24, uint32_t compression = 0) {
    BmpShape s;
    s.width = width;
    s.height = height;
    s.bits = bits;
    s.compression = compression;
    return s;
}

// A header the reader refuses, with a few pixel bytes behind it.
std::string refused(int32_t width, int32_t height, uint32_t bits = 24, uint32_t compression = 0) {
    BmpShape s = shape(width, height, bits, compression);
    s.pixel_bytes = 16;
    return bmp_file(s);
}

std::string with_name(std::string message, const std::string& name) {
    size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, name);
    return message;
}

}  // namespace

// Each refused file, converted with the default output (NUFLI, names
// derived from the input): the one fatal message, status 2, and the input
// stays the only file in its folder.
TEST(BadInput, RefusedBmpFilesGetTheirMessageAndWriteNothing) {
    std::string not_bmp(54, 'x');
    std::string gif = "GIF89a" + std::string(100, '\0');
    const std::vector<Refusal> cases = {
        {"empty file", "", "error while reading input file \"%s\"\n"},
        {"1 header byte", header_bytes(1), "input file \"%s\" is too short for a BMP (1 of 54 header bytes)\n"},
        {"2 header bytes", header_bytes(2), "input file \"%s\" is too short for a BMP (2 of 54 header bytes)\n"},
        {"30 header bytes", header_bytes(30), "input file \"%s\" is too short for a BMP (30 of 54 header bytes)\n"},
        {"53 header bytes", header_bytes(53), "input file \"%s\" is too short for a BMP (53 of 54 header bytes)\n"},
        {"short, other signature", "XY" + std::string(20, '\0'), "input file is not a BMP.\n"},
        {"wrong signature", not_bmp, "input file is not a BMP.\n"},
        {"another format renamed", gif, "input file is not a BMP.\n"},
        {"signature reversed", "MB" + bmp_file({}).substr(2), "input file is not a BMP.\n"},
        {"RLE 8 bits", refused(2, 2, 8, 1), "Wrong compression type (no RLE please)\n"},
        {"RLE 4 bits", refused(2, 2, 4, 2), "Wrong compression type (no RLE please)\n"},
        {"RLE before the depth test", refused(400, 400, 32, 1), "Wrong compression type (no RLE please)\n"},
        {"8 bits", refused(2, 2, 8), "Colourdepth != 24\n", "bytes per pixel: 1\n"},
        {"16 bits", refused(2, 2, 16), "Colourdepth != 24\n", "bytes per pixel: 2\n"},
        {"32 bits", refused(2, 2, 32), "Colourdepth != 24\n", "bytes per pixel: 4\n"},
        {"width 321", refused(321, 1), "width > 320 pixels\n", "sizex: 321\n"},
        {"width huge", refused(0x7FFFFFFF, 1), "width > 320 pixels\n", "sizex: 2147483647\n"},
        {"width -1", refused(-1, 1), "width < 0 pixels\n", "sizex: -1\n"},
        {"width -2147483648", refused(INT32_MIN, 1), "width < 0 pixels\n"},
        {"height 201", refused(1, 201), "height > 200 pixels\n", "sizey: 201\n"},
        {"height -201", refused(1, -201), "height > 200 pixels\n", "sizey: 201\n"},
        {"height -2147483648", refused(1, INT32_MIN), "height > 200 pixels\n", "sizey: 2147483648\n"},
        {"height 2147483647", refused(1, 0x7FFFFFFF), "height > 200 pixels\n"},
    };
    for (const Refusal& t : cases) {
        SCOPED_TRACE(t.what);
        std::string dir = kolvane_test::make_temp_dir();
        std::string input = dir + "/bad.bmp";
        kolvane_test::write_file(input, t.bytes);
        auto r = run_kolvane({input});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, fatal_prefix + with_name(t.message, input));
        EXPECT_NE(r.out.find(t.stdout_part), std::string::npos) << r.out;
        EXPECT_EQ(kolvane_test::folder_names(dir), std::vector<std::string>{"bad.bmp"});
    }
}

TEST(BadInput, InputThatCannotBeOpenedOrRead) {
    std::string dir = kolvane_test::make_temp_dir();
    auto missing = run_kolvane({dir + "/none.bmp"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, fatal_prefix + "can't open input file \"" + dir + "/none.bmp\": No such file or directory\n");
    // A folder opens on Linux but cannot be read.
    auto folder = run_kolvane({dir, "--otype", "bmp", "-o", dir + "/out.bmp"});
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, fatal_prefix + "error while reading input file \"" + dir + "\": Is a directory\n");
    EXPECT_TRUE(kolvane_test::folder_names(dir).empty());
}

struct ShortData {
    const char* what;
    BmpShape shape;
    size_t warnings;
};

// Pixel data that is missing, in part or whole: one warning per pixel or
// fill byte, the missing bytes are black and the conversion completes.
TEST(BadInput, PixelDataCutShortWarnsPerMissingByteAndConverts) {
    auto cut = [](int32_t w, int32_t h, int64_t offset, int64_t bytes) {
        BmpShape s = shape(w, h);
        s.pixel_offset = offset;
        s.pixel_bytes = bytes;
        return s;
    };
    const std::vector<ShortData> cases = {
        {"complete 2 x 2", cut(2, 2, -1, -1), 0},
        {"no pixel data at all", cut(2, 2, -1, 0), 16},
        {"last row cut after its first pixel", cut(2, 2, -1, 11), 5},
        {"only the last fill byte missing", cut(1, 2, -1, 7), 1},
        {"width 101, one row of 304 bytes missing", cut(101, 2, -1, 304), 304},
        {"offset past the end of the file", cut(2, 2, 4000, 0), 16},
        {"offset 2^32 - 1", cut(2, 1, 0xFFFFFFFF, 0), 8},
        {"top-down, half the data", cut(4, -4, -1, 24), 24},
        {"320 x 200 without pixels", cut(320, 200, -1, 0), 192000},
    };
    for (const ShortData& t : cases) {
        SCOPED_TRACE(t.what);
        std::string dir = kolvane_test::make_temp_dir();
        std::string input = dir + "/short.bmp";
        kolvane_test::write_file(input, bmp_file(t.shape));
        auto r = run_kolvane({input, "--otype", "bmp", "-o", dir + "/out.bmp", "--shutup"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(count_of(r.err, eof_warning), t.warnings);
        EXPECT_EQ(r.err.size(), t.warnings * eof_warning.size());
        EXPECT_EQ(kolvane_test::read_file(dir + "/out.bmp").size(), 192054u);
    }
}

// What was read stays, what is missing is black: a 2 x 2 bottom-up file
// whose last row (picture line 0) lost its second pixel.
TEST(BadInput, CutPictureKeepsWhatWasReadAndBlacksTheRest) {
    std::string dir = kolvane_test::make_temp_dir();
    BmpShape s = shape(2, 2);
    s.pixel_bytes = 8 + 3;  // line 1 complete, line 0 only its first pixel
    kolvane_test::write_file(dir + "/cut.bmp", bmp_file(s));
    auto r = run_kolvane({dir + "/cut.bmp", "--otype", "bmp", "-o", dir + "/out.bmp", "--shutup"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(r.err, eof_warning), 5u);
    std::string out = kolvane_test::read_file(dir + "/out.bmp");
    ASSERT_EQ(out.size(), 192054u);
    auto pixel = [&](int x, int y) { return out.substr(54 + (199 - y) * 960 + x * 3, 3); };
    const std::string white(3, '\xFF'), black(3, '\0');
    EXPECT_EQ(pixel(0, 0), white);
    EXPECT_EQ(pixel(1, 0), black);
    EXPECT_EQ(pixel(0, 1), white);
    EXPECT_EQ(pixel(1, 1), white);
    EXPECT_EQ(pixel(2, 0), black);
    EXPECT_EQ(pixel(0, 2), black);
}

// Header fields the reader does not examine, and the limits themselves.
TEST(BadInput, OddButValidHeadersAreRead) {
    BmpShape upper_compression = shape(2, 2);
    upper_compression.compression = 0x00010000;
    BmpShape bits31 = shape(2, 2, 31);
    BmpShape zero_width = shape(0, 5);
    BmpShape zero_height = shape(7, 0);
    BmpShape limits = shape(320, -200);
    BmpShape table = shape(3, 3);
    table.pixel_offset = 54 + 1024;  // a colour table before the pixels
    for (const BmpShape& s : {upper_compression, bits31, zero_width, zero_height, limits, table}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", " + std::to_string(s.bits) + " bits");
        std::string dir = kolvane_test::make_temp_dir();
        kolvane_test::write_file(dir + "/odd.bmp", bmp_file(s));
        auto r = run_kolvane({dir + "/odd.bmp", "--otype", "bmp", "-o", dir + "/out.bmp"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("bytes per pixel: 3\n"), std::string::npos);
    }
}

namespace {

// Writes `bytes` into the FIFO `path` once the program opens it, then, with
// `endless`, `repeat` (or zeros) over and over until the program closes it.
class FifoWriter {
public:
    FifoWriter(const std::string& path, std::string bytes, bool endless, std::string repeat)
        : thread_([this, path, bytes = std::move(bytes), endless, repeat = std::move(repeat)] {
              run(path, bytes, endless, repeat.empty() ? std::string(65536, '\0') : repeat);
          }) {}
    ~FifoWriter() {
        stop_ = true;
        thread_.join();
    }

private:
    void run(const std::string& path, const std::string& bytes, bool endless, const std::string& repeat) {
        // A write to a FIFO the reader has closed raises SIGPIPE in the
        // writing thread: blocked here, the write fails with EPIPE instead.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        int fd = -1;
        while (!stop_ && (fd = open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fd < 0) return;
        fcntl(fd, F_SETFL, 0);
        bool open_end = write_all(fd, bytes);
        while (open_end && endless && !stop_) open_end = write_all(fd, repeat);
        close(fd);
    }
    static bool write_all(int fd, const std::string& bytes) {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs the program on /dev/stdin, which is a pipe that a child fills.
kolvane_test::ToolRun run_on_piped_stdin(const std::string& bytes, std::vector<std::string> args) {
    args.insert(args.begin(), "/dev/stdin");
    return kolvane_test::run_kolvane_with(args, [&] {
        int p[2];
        if (pipe(p) != 0) return false;
        if (fork() == 0) {
            close(p[0]);
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t n = write(p[1], bytes.data() + at, bytes.size() - at);
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            _exit(0);
        }
        close(p[1]);
        return dup2(p[0], 0) == 0 && close(p[0]) == 0;
    });
}

kolvane_test::ToolRun run_on_fifo(const std::string& dir, const std::string& bytes, bool endless,
                                  std::vector<std::string> args, const std::string& repeat = "") {
    const std::string fifo = dir + "/fifo";
    unlink(fifo.c_str());
    if (mkfifo(fifo.c_str(), 0600) != 0) return {127, "", "mkfifo failed"};
    args.insert(args.begin(), fifo);
    FifoWriter writer(fifo, bytes, endless, repeat);
    return kolvane_test::run_kolvane(args);
}

// The bundled small picture as BMP, PNG and JPEG, and a DRL file.
struct PipedInput {
    const char* what;
    std::string bytes;
    std::vector<std::string> options;
};

std::vector<PipedInput> piped_inputs() {
    const std::string bmp = kolvane_test::read_file(kolvane_test::picture_path("orange_flower_101x77.bmp"));
    const kolvane_test::RgbPixels pixels = kolvane_test::bundled_bmp_pixels("orange_flower_101x77.bmp");
    kolvane_test::PngPicture png;
    png.width = pixels.width;
    png.height = pixels.height;
    png.samples.assign(pixels.rgb.begin(), pixels.rgb.end());
    std::string drl(18242, '\x35');
    drl[0] = 0x00;
    drl[1] = 0x58;
    return {
        {"bmp", bmp, {}},
        {"png", kolvane_test::encode_png(png), {}},
        {"jpeg", kolvane_test::encode_jpeg(pixels.rgb, pixels.width, pixels.height, 3, 90, true), {}},
        {"drl", drl, {"--itype", "drl"}},
    };
}

}  // namespace

// A pipe as /dev/stdin and a FIFO give the very output the same bytes in a
// file give: the input is opened once, its kind told from the bytes read,
// and nothing needs a seek.
TEST(BadInput, PipesFifosAndStdinReadLikeFiles) {
    for (const PipedInput& t : piped_inputs()) {
        SCOPED_TRACE(t.what);
        ASSERT_FALSE(t.bytes.empty());
        const std::string dir = kolvane_test::make_temp_dir();
        kolvane_test::write_file(dir + "/in", t.bytes);
        std::vector<std::string> args = t.options;
        for (const char* a : {"--otype", "bmp", "--shutup", "-o"}) args.push_back(a);
        auto as_file = args, as_pipe = args, as_fifo = args;
        as_file.insert(as_file.begin(), dir + "/in");
        as_file.push_back(dir + "/file.bmp");
        as_pipe.push_back(dir + "/pipe.bmp");
        as_fifo.push_back(dir + "/fifo.bmp");
        auto file = run_kolvane(as_file);
        ASSERT_EQ(file.status, 0) << file.err;
        auto piped = run_on_piped_stdin(t.bytes, as_pipe);
        EXPECT_EQ(piped.status, 0) << piped.err;
        auto fifo = run_on_fifo(dir, t.bytes, false, as_fifo);
        EXPECT_EQ(fifo.status, 0) << fifo.err;
        const std::string want = kolvane_test::read_file(dir + "/file.bmp");
        EXPECT_EQ(want.size(), 192054u);
        EXPECT_TRUE(kolvane_test::read_file(dir + "/pipe.bmp") == want);
        EXPECT_TRUE(kolvane_test::read_file(dir + "/fifo.bmp") == want);
    }
}

// Inputs that go on for ever or for gigabytes: a reader stops as soon as it
// has its picture, and refuses one that needs more than the bound (16 MiB
// for BMP, PNG and JPEG; 64000 bytes for IFLI and DRL) with a message that
// says so, in a moment and without taking the memory.
TEST(BadInput, EndlessAndHugeInputsStopAtTheBound) {
    const std::string beyond = "its picture goes on beyond the first 16777216 bytes that are read of an input\n";
    // A valid PNG header, then text chunks of 1 MB for ever, which libpng
    // skips by reading them.
    const std::string png_header = std::string("\x89PNG\r\n\x1a\n", 8) +
        std::string("\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90\x77\x53\xde", 25);
    std::string text_chunk = std::string("\x00\x10\x00\x00tEXtkey", 11) + std::string(0x100000 - 3, 'x') + "CRC!";
    kolvane_test::fix_png_chunk_crc(text_chunk, 0);
    // A JPEG start, then application segments of 64 KB for ever.
    const std::string jpeg_segment = "\xFF\xE1\xFF\xFF" + std::string(65533, '\0');

    struct Case {
        const char* what;
        std::string bytes;
        std::string repeat;  // for ever after the bytes; empty: zeros
        std::vector<std::string> options;
        int status;
        std::string err;  // %s: the input name
    };
    const std::vector<Case> cases = {
        {"bmp, complete, then zeros", bmp_file(shape(2, 2)), "", {}, 0, ""},
        {"png with endless text", png_header, text_chunk, {}, 2, "FATAL: kolvane: can't read PNG file \"%s\": " + beyond},
        {"jpeg with endless segments", "\xFF\xD8", jpeg_segment, {}, 2,
         "FATAL: kolvane: can't read JPEG file \"%s\": " + beyond},
        {"zeros as drl", "", "", {"--itype", "drl"}, 2,
         "FATAL: kolvane: input file \"%s\" is not a DRL: it loads at $0000, not at $5800\n"},
        {"drl load address, then zeros", std::string("\x00\x58", 2), "", {"--itype", "drl"}, 2,
         "FATAL: kolvane: input file \"%s\" is too long for a DRL (more than 64000 bytes, at most 43010)\n"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        const std::string dir = kolvane_test::make_temp_dir();
        std::vector<std::string> args = t.options;
        for (const char* a : {"--otype", "bmp", "--shutup", "-o"}) args.push_back(a);
        args.push_back(dir + "/out.bmp");
        const auto start = std::chrono::steady_clock::now();
        auto r = run_on_fifo(dir, t.bytes, true, args, t.repeat);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, t.status);
        EXPECT_EQ(r.err, with_name(t.err, dir + "/fifo"));
        EXPECT_LT(seconds, 20.0);
        EXPECT_EQ(kolvane_test::file_exists(dir + "/out.bmp"), t.status == 0);
    }

    // A BMP whose pixel data lie 3 GB into a sparse file: refused without
    // reading there, as the picture needs more than the bound.
    const std::string dir = kolvane_test::make_temp_dir();
    BmpShape far = shape(2, 2);
    far.pixel_offset = 3000000000ll;
    far.pixel_bytes = 0;
    kolvane_test::write_file(dir + "/far.bmp", bmp_file(far));
    ASSERT_EQ(truncate((dir + "/far.bmp").c_str(), 3000000016ll), 0);
    auto r = run_kolvane({dir + "/far.bmp", "--otype", "bmp", "-o", dir + "/out.bmp", "--shutup"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "FATAL: kolvane: input file \"" + dir + "/far.bmp\" is too large: " + beyond);
    EXPECT_FALSE(kolvane_test::file_exists(dir + "/out.bmp"));
}
