// The error a viewer sees between a source picture and a converted one: both
// are blurred a little (a Gaussian of sigma 0.8 pixels, in linear light, as
// the eye merges neighbouring pixels), and the mean CIE76 difference in CIELAB
// is taken over the pixels at x >= 24 (the leftmost 24 pixels of a FLI
// picture are the FLI bug) inside the source picture's own width and height.
//
//   viewer_error SOURCE RESULT       prints the mean difference
//   viewer_error --all-columns SOURCE RESULT
//                                    the same over all columns (x >= 0), for
//                                    conversions that fill the FLI bug too
//   viewer_error --png IN OUT        writes IN (BMP or PNG) as a 320 x 200 PNG,
//                                    a smaller picture on black in the corner
//   viewer_error --limit SOURCE      prints the palette's limit: the mean
//                                    difference between the blurred source
//                                    and the nearest colour any blend of the
//                                    16 pepto colours can show (sampled on a
//                                    grid of every fourth pixel and line)
//
// Pictures are 24-bit BMP or 8-bit PNG files of at most 320 x 200 pixels;
// each is placed in the top-left corner of a black 320 x 200 frame, as the
// converter does with its input.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "colour/perceptual.h"
#include "core/converter.h"

namespace {

constexpr int frame_width = 320, frame_height = 200;

struct Picture {
    int width = 0, height = 0;  // of the picture itself
    std::vector<uint8_t> rgb = std::vector<uint8_t>(frame_width * frame_height * 3, 0);
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "viewer_error: %s\n", message.c_str());
    std::exit(2);
}

int32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return static_cast<int32_t>(v);
}

Picture read_bmp(const std::string& name, const std::string& s) {
    if (s.size() < 54 || (static_cast<uint8_t>(s[28]) | static_cast<uint8_t>(s[29]) << 8) != 24)
        fail(name + ": not a 24-bit BMP");
    Picture p;
    const int32_t offset = get32(s, 10), w = get32(s, 18), raw_h = get32(s, 22);
    const int h = raw_h < 0 ? -raw_h : raw_h;
    if (w < 0 || w > frame_width || h > frame_height) fail(name + ": larger than 320 x 200");
    const size_t row = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    if (s.size() < offset + row * h) fail(name + ": too short");
    p.width = w;
    p.height = h;
    for (int r = 0; r < h; ++r) {
        const int y = raw_h < 0 ? r : h - 1 - r;
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                p.rgb[(y * frame_width + x) * 3 + ch] = static_cast<uint8_t>(s[offset + r * row + x * 3 + 2 - ch]);
    }
    return p;
}

Picture read_png(const std::string& name) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, name.c_str())) fail(name + ": " + image.message);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
    const png_color black{0, 0, 0};
    if (!png_image_finish_read(&image, &black, buffer.data(), 0, nullptr)) fail(name + ": " + image.message);
    if (image.width > frame_width || image.height > frame_height) fail(name + ": larger than 320 x 200");
    Picture p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(&p.rgb[y * frame_width * 3], &buffer[y * p.width * 3], p.width * 3);
    return p;
}

Picture read_picture(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) fail(name + ": cannot open");
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (s.size() >= 2 && s[0] == 'B' && s[1] == 'M') return read_bmp(name, s);
    return read_png(name);
}

void write_png(const std::string& name, const Picture& p) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = frame_width;
    image.height = frame_height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, name.c_str(), 0, p.rgb.data(), 0, nullptr)) fail(name + ": " + image.message);
}

// The frame in linear light, blurred by a separable Gaussian (sigma 0.8,
// radius 3, edge pixels repeated), then as CIELAB.
std::vector<kolvane::Lab> seen(const Picture& p) {
    constexpr int radius = 3;
    double weight[2 * radius + 1], sum = 0.0;
    for (int i = -radius; i <= radius; ++i) sum += weight[i + radius] = std::exp(-(i * i) / (2.0 * 0.8 * 0.8));
    for (double& w : weight) w /= sum;

    const int n = frame_width * frame_height;
    std::vector<double> light(n * 3), across(n * 3, 0.0), both(n * 3, 0.0);
    for (int i = 0; i < n * 3; ++i) light[i] = kolvane::srgb_to_linear(p.rgb[i]);
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    for (int y = 0; y < frame_height; ++y)
        for (int x = 0; x < frame_width; ++x)
            for (int i = -radius; i <= radius; ++i)
                for (int ch = 0; ch < 3; ++ch)
                    across[(y * frame_width + x) * 3 + ch] +=
                        weight[i + radius] * light[(y * frame_width + clamp(x + i, frame_width - 1)) * 3 + ch];
    for (int y = 0; y < frame_height; ++y)
        for (int x = 0; x < frame_width; ++x)
            for (int i = -radius; i <= radius; ++i)
                for (int ch = 0; ch < 3; ++ch)
                    both[(y * frame_width + x) * 3 + ch] +=
                        weight[i + radius] * across[(clamp(y + i, frame_height - 1) * frame_width + x) * 3 + ch];
    std::vector<kolvane::Lab> lab(n);
    for (int i = 0; i < n; ++i) lab[i] = kolvane::linear_to_lab(both[i * 3], both[i * 3 + 1], both[i * 3 + 2]);
    return lab;
}

// Every colour a blend of the palette colours can show lies in their convex
// hull in linear light; the nearest hull point to a colour outside lies on a
// face, a blend of three. Faces are sampled in steps of 1/12.
std::vector<kolvane::Lab> palette_blends() {
    double light[16][3];
    for (int k = 0; k < 16; ++k)
        for (int ch = 0; ch < 3; ++ch) light[k][ch] = kolvane::srgb_to_linear(kolvane::pepto.colour[k][ch]);
    constexpr int steps = 12;
    std::vector<kolvane::Lab> blends;
    for (int i = 0; i < 16; ++i)
        for (int j = i + 1; j < 16; ++j)
            for (int k = j + 1; k < 16; ++k)
                for (int a = 0; a <= steps; ++a)
                    for (int b = 0; a + b <= steps; ++b) {
                        const int w = steps - a - b;
                        double m[3];
                        for (int ch = 0; ch < 3; ++ch)
                            m[ch] = (a * light[i][ch] + b * light[j][ch] + w * light[k][ch]) / steps;
                        blends.push_back(kolvane::linear_to_lab(m[0], m[1], m[2]));
                    }
    return blends;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--png") == 0) {
        write_png(argv[3], read_picture(argv[2]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--limit") == 0) {
        const Picture source = read_picture(argv[2]);
        const std::vector<kolvane::Lab> a = seen(source), blends = palette_blends();
        double total = 0.0;
        long count = 0;
        for (int y = 0; y < source.height; y += 4)
            for (int x = 24; x < source.width; x += 4) {
                double best = 1e30;
                for (const kolvane::Lab& b : blends) best = std::min(best, kolvane::delta_e_squared(a[y * frame_width + x], b));
                total += std::sqrt(best);
                ++count;
            }
        std::printf("%.2f\n", count ? total / count : 0.0);
        return 0;
    }
    const bool all_columns = argc == 4 && std::strcmp(argv[1], "--all-columns") == 0;
    if (argc != 3 && !all_columns) {
        std::fprintf(stderr, "usage: viewer_error [--all-columns] SOURCE RESULT | --png IN OUT | --limit SOURCE\n");
        return 2;
    }
    const Picture source = read_picture(argv[argc - 2]);
    const Picture result = read_picture(argv[argc - 1]);
    const std::vector<kolvane::Lab> a = seen(source), b = seen(result);
    double total = 0.0;
    long count = 0;
    for (int y = 0; y < source.height; ++y)
        for (int x = all_columns ? 0 : 24; x < source.width; ++x) {
            total += std::sqrt(kolvane::delta_e_squared(a[y * frame_width + x], b[y * frame_width + x]));
            ++count;
        }
    std::printf("%.2f\n", count ? total / count : 0.0);
    return 0;
}
