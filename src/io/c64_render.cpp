// Rendering of the two multicolour frames of an IFLI or DRL picture. Each
// multicolour pixel is two picture pixels wide; rastered, the first frame
// fills the even pixels and the second the odd ones; blended, the pixels
// show the average of both frames as the eye sees them when the C64
// alternates the frames.
#include "io/c64_import.h"

namespace kolvane {

namespace {

struct FrameView {
    const uint8_t* screens;     // IFLI: 8 screens of 1024 bytes; DRL: one screen
    bool fli;                   // a screen per line in the cell (y mod 8)
    const uint8_t* bitmap;
    const uint8_t* colour_ram;
    int32_t background;
};

FrameView frame_view(const C64Image& image, int f) {
    const uint8_t* m = image.memory;
    if (image.format == drl_picture)
        return FrameView{m + drl_screen, false, m + drl_bitmap[f], m + drl_colour_ram, m[drl_background] & 15};
    const uint8_t* frame = m + ifli_frame_offset * f;
    return FrameView{frame, true, frame + ifli_bitmap, m + ifli_colour_ram, 0};
}

int32_t colour_number(const FrameView& v, int y, int column, int bits) {
    const int cell = (y / 8) * 40 + column;
    const uint8_t screen = v.fli ? v.screens[(y % 8) * 1024 + cell] : v.screens[cell];
    switch (bits) {
        case 0: return v.background;
        case 1: return screen >> 4;
        case 2: return screen & 15;
        default: return v.colour_ram[cell] & 15;
    }
}

}  // namespace

void render_c64_picture(const C64Image& image, const Palette& palette, int32_t mode, RgbPicture& picture) {
    for (int f = 0; f < 2; ++f) {
        const FrameView v = frame_view(image, f);
        for (int y = 0; y < picture_height; ++y) {
            uint8_t* row = picture.bytes + y * picture_row_bytes;
            for (int column = 0; column < 40; ++column) {
                const uint8_t byte = v.bitmap[(y / 8) * 320 + column * 8 + (y % 8)];
                for (int m = 0; m < 4; ++m) {
                    const int32_t* rgb = palette.colour[colour_number(v, y, column, (byte >> (6 - 2 * m)) & 3)];
                    const int x = 8 * column + 2 * m;
                    for (int ch = 0; ch < 3; ++ch) {
                        uint8_t* p = row + 3 * x + ch;
                        const int32_t colour = rgb[ch];
                        if (mode == rastered) {
                            p[3 * f] = static_cast<uint8_t>(colour);
                        } else if (f == 0) {
                            p[0] = p[3] = static_cast<uint8_t>(colour);
                        } else {
                            // The right half mixes this pixel with the first
                            // frame's next one, not yet overwritten; pixel 319
                            // keeps the first frame's colour.
                            p[0] = static_cast<uint8_t>((p[3] + colour) / 2);
                            if (x <= 317) p[3] = static_cast<uint8_t>((p[6] + colour) / 2);
                        }
                    }
                }
            }
        }
    }
}

}  // namespace kolvane
