// The picture the C64 will show, drawn from the packed bits of both frames
// as the VIC-II shows them, and a grey-level map of how much each pixel
// pair's brightness changes from frame to frame.
#include "muifli/muifli.h"

#include <cstdlib>

namespace kolvane {

int32_t pair_flicker(const Converter& c, int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    const int32_t* L = c.colours.dest_luminance;
    return std::abs((L[a0] + L[b0]) / 2 - (L[a1] + L[b1]) / 2);
}

void render_muifli_result(Converter& c, int first_line, int end_line) {
    const MuifliFrame(&frames)[2] = c.muifli.frame_buffers;
    const Palette& palette = c.settings.dest_palette;
    for (int y = first_line; y < end_line; ++y) {
        const int p = y >> 1, r = (y + 1) >> 1;
        for (int c_block = 0; c_block < 40; ++c_block) {
            int32_t ink[2], paper[2], sprite[2] = {0, 0};
            uint8_t bits[2], sprite_bits[2] = {0, 0};
            const bool has_sprite = c_block >= 3 && c_block < c.muifli.sprite_area_end / 8;
            for (int f = 0; f < 2; ++f) {
                const uint8_t screen = frames[f].frame_screen[p * 40 + c_block];
                ink[f] = screen >> 4;
                paper[f] = screen & 15;
                bits[f] = frames[f].frame_bitmap[(y >> 3) * 320 + c_block * 8 + (y & 7)];
                if (has_sprite) {
                    sprite[f] = frames[f].frame_sprite_record[r * 6 + (c_block - 3) / 6];
                    const uint8_t byte = frames[f].frame_sprite_bytes[y * 18 + (c_block - 3) / 2];
                    // A sprite byte spans two column blocks.
                    sprite_bits[f] = static_cast<uint8_t>(c_block % 2 == 1 ? byte >> 4 : byte & 15);
                }
            }
            int32_t shown[8][2];
            for (int i = 0; i < 8; ++i) {
                for (int f = 0; f < 2; ++f) {
                    // Set bitmap bits show ink over everything; the sprite
                    // shows where the bitmap is clear.
                    if ((bits[f] >> (7 - i)) & 1) shown[i][f] = ink[f];
                    else if ((sprite_bits[f] >> (3 - (i >> 1))) & 1) shown[i][f] = sprite[f];
                    else shown[i][f] = paper[f];
                }
                uint8_t* rgb = c.pictures.result_picture.bytes + y * picture_row_bytes + (8 * c_block + i) * 3;
                for (int ch = 0; ch < 3; ++ch)
                    rgb[ch] = static_cast<uint8_t>((palette.colour[shown[i][0]][ch] + palette.colour[shown[i][1]][ch]) / 2);
            }
            for (int i = 0; i < 8; i += 2) {
                const uint8_t v = static_cast<uint8_t>(pair_flicker(c, shown[i][0], shown[i][1], shown[i + 1][0], shown[i + 1][1]));
                uint8_t* grey = c.pictures.flicker_picture.bytes + y * picture_row_bytes + (8 * c_block + i) * 3;
                for (int n = 0; n < 6; ++n) grey[n] = v;
            }
        }
    }
}

}  // namespace kolvane
