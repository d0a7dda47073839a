// Decoded pictures into the source picture: the information block and the
// placement that the PNG and JPEG readers and the pixels handed over by the
// web page share.
#include <cstring>
#include <vector>

#include "io/picture_files.h"
#include "io/picture_reading.h"

namespace kolvane {

void report_picture_information(const Converter& c, const char* format, long long width,
                                long long height, int bytes_per_pixel) {
    const std::string title = std::string(format) + "-information:";
    report(c.settings, "%s\n%s\n", title.c_str(), std::string(title.size(), '-').c_str());
    report(c.settings, "sizex: %lld\n", width);
    report(c.settings, "sizey: %lld\n", height);
    report(c.settings, "bytes per pixel: %d\n", bytes_per_pixel);
    report(c.settings, "\n");
}

void place_rgb_picture(Converter& c, const uint8_t* rgb, int width, int height) {
    std::memset(c.pictures.source_picture.bytes, 0, picture_bytes);
    for (int y = 0; y < height; ++y)
        std::memcpy(c.pictures.source_picture.bytes + y * picture_row_bytes, rgb + static_cast<size_t>(y) * width * 3,
                    static_cast<size_t>(width) * 3);
}

void place_rgba_picture(Converter& c, const uint8_t* rgba, int width, int height) {
    // Over black, a colour c with alpha a shows as c * a / 255, rounded.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        const unsigned alpha = rgba[4 * i + 3];
        for (int k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<uint8_t>((rgba[4 * i + k] * alpha + 127) / 255);
    }
    place_rgb_picture(c, rgb.data(), width, height);
}

void load_rgba_pixels(Converter& c, const uint8_t* rgba, int width, int height) {
    c.pictures.input_width = width;
    c.pictures.input_height = height;
    c.pictures.input_bytes_per_pixel = 4;
    report_picture_information(c, "Pixels", width, height, 4);
    if (width > picture_width) fatal("width > 320 pixels\n");
    if (width < 0) fatal("width < 0 pixels\n");
    if (height > picture_height) fatal("height > 200 pixels\n");
    if (height < 0) fatal("height < 0 pixels\n");
    place_rgba_picture(c, rgba, width, height);
}

}  // namespace kolvane
