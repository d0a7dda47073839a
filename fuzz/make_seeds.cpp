// Writes small seed files for the fuzz targets: BMP files of the shapes the
// reader must handle (padding, top-down, larger headers, colour tables,
// short pixel data), generated IFLI (Gunpaint, Funpaint unpacked and
// packed) and DRL pictures, and PNG and JPEG files of several colour types,
// depths and encodings. Usage: make_seeds <folder> [picture.bmp...]; it
// writes <folder>/bmp, /ifli, /drl, /png and /jpeg, the BMP pictures given
// re-encoded as PNG and JPEG among them.
#include <png.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed start makes each run with the same arguments produce the same bytes. The generators
// share this state, so adding or moving a call changes the random content of the files made after
// it.
uint32_t seed = 12345;
uint8_t next_random() {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 23 are used because the low bits of a generator modulo a power of two repeat
    // after short periods.
    return static_cast<uint8_t>(seed >> 16);
}

// Stores the low byte first and does not grow the buffer: at + 1 must already lie inside it.
void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void save(const std::string& name, const Bytes& b) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    // fclose is checked too, because buffered bytes may be written only then and a full disk would
    // show up there. A failure ends the program, so no later seed is written.
    if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

// A 24-bit BMP with the given header size and gap before the pixel data;
// `keep` cuts the file to that many bytes when it is not 0.
Bytes bmp(int32_t width, int32_t height, uint32_t info_size, uint32_t gap, size_t keep = 0) {
    // Rows are filled up to a multiple of 4 bytes: width 101 gives 303 bytes, stored as 304, and
    // width 1 gives 4.
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    // A negative height marks rows stored from the top; only its size counts here, while the
    // header below keeps the sign.
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    // The 14-byte file header comes first, so info_size 40 without a gap puts the pixels at 54,
    // and info_size 124 puts them at 138.
    const uint32_t offset = 14 + info_size + gap;
    Bytes b(offset + row * rows);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, offset);
    put32(b, 14, info_size);
    put32(b, 18, static_cast<uint32_t>(width));
    put32(b, 22, static_cast<uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, 24);
    // Fill bytes at the row ends become random as well, whereas the gap and the header fields not
    // set above stay zero.
    for (size_t i = offset; i < b.size(); ++i) b[i] = next_random();
    // Cutting comes last, so the size field still gives the full length. The 5 x 3 seed has 48
    // pixel bytes, and keeping 74 bytes of the file leaves 20 of them.
    if (keep != 0 && keep < b.size()) b.resize(keep);
    return b;
}

Bytes random_bytes(size_t n) {
    Bytes b(n);
    for (uint8_t& v : b) v = next_random();
    return b;
}

Bytes gunpaint() {
    // The whole file is random first; the start address $4000, low byte first, and the signature
    // at offset 1002 then overwrite their places.
    Bytes b = random_bytes(2 + 16384 + 1024 + 16384);
    b[0] = 0x00;
    b[1] = 0x40;
    std::memcpy(b.data() + 1002, "GUNPAINT (JZ) ", 14);
    return b;
}

Bytes funpaint_header(uint8_t packed, uint8_t escape) {
    Bytes b(18, 0);
    // The literal is split because F is a hex digit: joined up, the escape \x3F would take in the
    // F of FUNPAINT. The two address bytes and 14 characters make the 16 bytes copied, without the
    // closing zero.
    const char* text = "\xF0\x3F" "FUNPAINT (MT) ";
    std::memcpy(b.data(), text, 16);
    b[16] = packed;
    b[17] = escape;
    return b;
}

Bytes funpaint_unpacked() {
    Bytes b = funpaint_header(0, 0);
    Bytes image = random_bytes(33792);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

// Runs of one value mixed with literal bytes, a count-0 run and a run of
// count 1 that stands for the escape byte itself; the last run overshoots.
Bytes funpaint_packed() {
    const uint8_t escape = 0xFE;
    Bytes b = funpaint_header(1, escape);
    // Counts unpacked bytes, not those written to b. One round of the four cases adds 106 to 261
    // of them, so the loop ends although case 2 adds none.
    size_t produced = 0;
    int step = 0;
    while (produced < 33792) {
        switch (step++ % 4) {
            case 0: {
                // The remainder is 0 to 155, so the count lies between 100 and 255 and fits its
                // byte.
                uint8_t count = static_cast<uint8_t>(100 + next_random() % 156);
                b.insert(b.end(), {escape, count, next_random()});
                produced += count;
                break;
            }
            case 1:
                for (int i = 0; i < 5; ++i) {
                    uint8_t v = next_random();
                    // A literal equal to the escape byte would be read as the start of a run and
                    // swallow the two bytes after it.
                    if (v == escape) v = 0;
                    b.push_back(v);
                }
                produced += 5;
                break;
            case 2: b.insert(b.end(), {escape, 0, 0x55}); break;
            case 3:
                b.insert(b.end(), {escape, 1, escape});
                produced += 1;
                break;
        }
    }
    return b;
}

Bytes drl(size_t length) {
    // The length must be at least 2, as the start address $5800 overwrites the first two random
    // bytes.
    Bytes b = random_bytes(length);
    b[0] = 0x00;
    b[1] = 0x58;
    return b;
}

// A picture with gradients and edges, R, G, B rows from the top.
Bytes test_picture(int width, int height) {
    Bytes rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            // Runs from 0 at the left edge to 255 at the right: in a picture 101 wide, x = 50
            // gives 127. For a width of 1 the divisor becomes 1 instead of 0.
            p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
            // A chequerboard of 8 x 8 squares gives the encoders hard edges beside the smooth
            // ramps.
            p[2] = static_cast<uint8_t>(((x / 8 + y / 8) & 1) ? 200 : 30);
        }
    return rgb;
}

void append_png_bytes(png_structp png, png_bytep data, size_t length) {
    // The pointer is the one given to png_set_write_fn, so out in png_file must outlive the
    // encoding.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A PNG of the colour type and depth; samples are taken from test_picture.
Bytes png_file(int width, int height, int colour_type, int depth, bool interlaced, const Bytes* picture = nullptr) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, after which setjmp returns nonzero. Ending the
    // program at once avoids relying on locals changed since the first return.
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "make_seeds: PNG encoding failed\n");
        std::exit(1);
    }
    png_set_write_fn(png, &out, append_png_bytes, nullptr);
    png_set_IHDR(png, info, width, height, depth, colour_type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    png_byte alpha[16];
    if (colour_type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 16; ++i) {
            palette[i] = png_color{static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 16),
                                   static_cast<png_byte>(i * 5)};
            alpha[i] = static_cast<png_byte>(i * 17);
        }
        // The palette has as many entries as the depth can address, up to 16: depth 1 gives 2 and
        // depth 4 gives 16.
        png_set_PLTE(png, info, palette, 1 << (depth < 4 ? depth : 4));
        // Only the first four entries get an alpha value, 0, 17, 34 and 51; PNG treats palette
        // entries beyond the tRNS list as opaque.
        png_set_tRNS(png, info, alpha, 4, nullptr);
    }
    png_set_gAMA(png, info, 0.45455);
    // Writes the chunks that precede the image data, so header, palette, transparency and gamma
    // must all be set by now.
    png_write_info(png, info);

    const int channels = colour_type == PNG_COLOR_TYPE_RGB ? 3 : colour_type == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    const int sample_bytes = depth == 16 ? 2 : 1;
    const Bytes rgb = picture ? *picture : test_picture(width, height);
    // One byte per sample is allotted even for packed depths, which need less: a 4-bit row of 16
    // pixels uses 8 of its 17 bytes.
    std::vector<Bytes> rows(height, Bytes(static_cast<size_t>(width) * channels * sample_bytes + 1, 0));
    std::vector<png_bytep> row_pointers;
    for (int y = 0; y < height; ++y) {
        Bytes& row = rows[y];
        if (depth < 8) {  // packed samples: a pattern of the depth's values
            for (size_t i = 0; i + 1 < row.size(); ++i) row[i] = static_cast<uint8_t>(next_random());
        } else {
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < channels; ++ch) {
                    // With one or two channels the green value is used for each sample. The fourth
                    // channel is a ramp of 7 per pixel that wraps at 256.
                    const uint8_t v = ch < 3 ? rgb[(static_cast<size_t>(y) * width + x) * 3 + (channels < 3 ? 1 : ch)]
                                             : static_cast<uint8_t>(x * 7);
                    // At depth 16 both bytes get the same value, so 0x80 becomes 0x8080 and byte
                    // order does not matter.
                    for (int b = 0; b < sample_bytes; ++b)
                        row[(static_cast<size_t>(x) * channels + ch) * sample_bytes + b] = v;
                }
        }
        // The pointers stay valid because rows was created at its full size and does not grow.
        row_pointers.push_back(row.data());
    }
    // Takes the whole picture at once, so libpng can make the passes of an interlaced file itself.
    png_write_image(png, row_pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A JPEG of the test picture, in colour or grey, baseline or progressive.
Bytes jpeg_file(int width, int height, bool grey, bool progressive, int restart_rows, int quality,
                const Bytes* picture = nullptr) {
    jpeg_compress_struct encoder;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one prints the message and exits the program on a fatal error.
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    // Starting from a null buffer and length 0, libjpeg allocates the memory itself and leaves it
    // to the caller to free.
    jpeg_mem_dest(&encoder, &buffer, &length);
    encoder.image_width = width;
    encoder.image_height = height;
    encoder.input_components = grey ? 1 : 3;
    encoder.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // Derives its defaults from in_color_space, so that is set before. It also resets the scan
    // script and the restart setting, so quality, progression and restarts must follow it.
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, quality, TRUE);
    if (progressive) jpeg_simple_progression(&encoder);
    encoder.restart_in_rows = restart_rows;
    jpeg_start_compress(&encoder, TRUE);
    const Bytes rgb = picture ? *picture : test_picture(width, height);
    Bytes row(static_cast<size_t>(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (encoder.next_scanline < encoder.image_height) {
        const uint8_t* src = rgb.data() + static_cast<size_t>(encoder.next_scanline) * width * 3;
        for (int x = 0; x < width; ++x)
            if (grey)
                row[x] = src[3 * x + 1];
            else
                std::memcpy(row.data() + 3 * x, src + 3 * x, 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&encoder, rows, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    // buffer and length are final only after jpeg_finish_compress. The bytes are copied before the
    // free, and destroying the encoder does not release them.
    Bytes out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// The pixels of an uncompressed 24-bit BMP as R, G, B rows from the top.
bool read_bmp_picture(const std::string& name, int& width, int& height, Bytes& rgb) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return false;
    Bytes file;
    uint8_t chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) file.insert(file.end(), chunk, chunk + got);
    std::fclose(f);
    // Does no bounds check, so it may be called only after the 54-byte test below.
    auto get32 = [&](size_t at) {
        return static_cast<int32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24);
    };
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 24) return false;
    const uint32_t offset = static_cast<uint32_t>(get32(10));
    width = get32(18);
    const int32_t raw_height = get32(22);
    height = raw_height < 0 ? -raw_height : raw_height;
    const size_t row = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    // A negative width makes row a huge number, but the test on width comes first and refuses the
    // file before row is used.
    if (width <= 0 || height <= 0 || file.size() < offset + row * height) return false;
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    for (int r = 0; r < height; ++r) {
        const uint8_t* src = file.data() + offset + row * r;
        // Rows stored from the bottom are turned over: with height 3, stored row 0 goes to row 2
        // of the result. A negative height keeps the stored order.
        uint8_t* dst = rgb.data() + static_cast<size_t>(raw_height < 0 ? r : height - 1 - r) * width * 3;
        for (int x = 0; x < width; ++x) {
            // BMP stores blue, green, red, so the outer two bytes change places.
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_seeds <folder> [picture.bmp...]\n");
        return 1;
    }
    const std::string dir = argv[1];
    // The empty entry comes first because mkdir does not create parents. Results are ignored so
    // that existing folders do no harm; a folder that could not be made shows up when save opens a
    // file in it.
    for (const char* sub : {"", "/bmp", "/ifli", "/drl", "/png", "/jpeg"}) mkdir((dir + sub).c_str(), 0755);

    save(dir + "/bmp/1x1.bmp", bmp(1, 1, 40, 0));
    save(dir + "/bmp/101x3_padded.bmp", bmp(101, 3, 40, 0));
    save(dir + "/bmp/4x2_top_down.bmp", bmp(4, -2, 40, 0));
    save(dir + "/bmp/8x2_v5_header.bmp", bmp(8, 2, 124, 0));
    save(dir + "/bmp/2x2_colour_table.bmp", bmp(2, 2, 40, 1024));
    save(dir + "/bmp/0x0.bmp", bmp(0, 0, 40, 0));
    save(dir + "/bmp/5x3_cut.bmp", bmp(5, 3, 40, 0, 54 + 20));
    save(dir + "/bmp/320x1.bmp", bmp(320, 1, 40, 0));

    save(dir + "/ifli/gunpaint.gun", gunpaint());
    save(dir + "/ifli/funpaint_unpacked.fun", funpaint_unpacked());
    save(dir + "/ifli/funpaint_packed.fun", funpaint_packed());
    // Packed afresh from the advanced random state, so this is not simply the first half of the
    // file saved above. The cut may fall inside a run.
    Bytes cut = funpaint_packed();
    cut.resize(cut.size() / 2);
    save(dir + "/ifli/funpaint_packed_cut.fun", cut);

    save(dir + "/drl/full.drl", drl(32770));
    save(dir + "/drl/used_part.drl", drl(18242));
    save(dir + "/drl/short.drl", drl(3000));

    save(dir + "/png/rgb8_101x77.png", png_file(101, 77, PNG_COLOR_TYPE_RGB, 8, false));
    save(dir + "/png/rgba16_interlaced_20x20.png", png_file(20, 20, PNG_COLOR_TYPE_RGB_ALPHA, 16, true));
    save(dir + "/png/palette4_trns_16x16.png", png_file(16, 16, PNG_COLOR_TYPE_PALETTE, 4, false));
    save(dir + "/png/grey1_33x9.png", png_file(33, 9, PNG_COLOR_TYPE_GRAY, 1, false));
    save(dir + "/png/grey_alpha8_interlaced_7x5.png", png_file(7, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true));
    save(dir + "/png/rgb8_320x200.png", png_file(320, 200, PNG_COLOR_TYPE_RGB, 8, false));

    save(dir + "/jpeg/colour_101x77.jpg", jpeg_file(101, 77, false, false, 0, 75));
    save(dir + "/jpeg/grey_64x48.jpg", jpeg_file(64, 48, true, false, 0, 90));
    save(dir + "/jpeg/progressive_80x60.jpg", jpeg_file(80, 60, false, true, 0, 60));
    save(dir + "/jpeg/restarts_40x40.jpg", jpeg_file(40, 40, false, false, 1, 50));
    save(dir + "/jpeg/colour_320x200.jpg", jpeg_file(320, 200, false, false, 0, 85));

    for (int i = 2; i < argc; ++i) {
        int width = 0, height = 0;
        Bytes rgb;
        if (!read_bmp_picture(argv[i], width, height, rgb)) {
            std::fprintf(stderr, "make_seeds: %s is no 24-bit BMP\n", argv[i]);
            return 1;
        }
        std::string base = argv[i];
        // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole name.
        // Likewise a name without a dot stays whole: a/cat.bmp and cat both give cat, and the
        // later one overwrites the earlier.
        base = base.substr(base.rfind('/') + 1);
        base = base.substr(0, base.rfind('.'));
        // The argument's position varies the encodings: the first picture (i = 2) becomes an
        // interlaced PNG and a baseline JPEG, the second a plain PNG and a progressive JPEG.
        save(dir + "/png/" + base + ".png", png_file(width, height, PNG_COLOR_TYPE_RGB, 8, i % 2 == 0, &rgb));
        save(dir + "/jpeg/" + base + ".jpg", jpeg_file(width, height, false, i % 3 == 0, 0, 80, &rgb));
    }
    return 0;
}
