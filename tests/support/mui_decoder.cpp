#include "support/mui_decoder.h"

#include "support/nuf_decoder.h"

#include <cstdlib>

namespace kolvane_test {

namespace {

constexpr int load_address = 0x2100;
constexpr int image_length = 44032;
constexpr int colour_table[6] = {0x2400, 0x2480, 0x2800, 0x2880, 0x2c00, 0x2c80};

int luminance(const kolvane::Palette& p, int colour) {
    const double r = p.colour[colour][0], g = p.colour[colour][1], b = p.colour[colour][2];
    return static_cast<int>((g * 0.59 + r * 0.3) + b * 0.11);
}

}  // namespace

MuiDecoded decode_mui(const std::string& file) {
    MuiDecoded out;
    if (file.size() != image_length + 2) {
        out.problem = "file size " + std::to_string(file.size());
        return out;
    }
    if (static_cast<uint8_t>(file[0]) != 0x00 || static_cast<uint8_t>(file[1]) != 0x21) {
        out.problem = "load address is not $2100";
        return out;
    }
    // The C64's memory after the displayer's start-up copy.
    std::vector<int> mem(0x10000, 0);
    for (int i = 0; i < image_length; ++i) mem[static_cast<size_t>(load_address + i)] = static_cast<uint8_t>(file[static_cast<size_t>(i + 2)]);
    for (int i = 0; i < 0x2a00; ++i) mem[static_cast<size_t>(0xcd00 + i)] = mem[static_cast<size_t>(0x7700 + i)];
    auto at = [&](int address) { return mem[static_cast<size_t>(address)]; };

    // The FLI bug's sprite and the background take the colour that the
    // start-up loads into $D027 and $D021.
    const int bug_sprite_colour = at(0x31f7) & 15;

    for (int f = 0; f < 2; ++f) {
        const int base = 0x8000 * f;
        // Re-arm slots: slot e restarts sprite e for its third run, in
        // place of the colour write of strip k in record r.
        int kept_from[101][6];
        for (auto& row : kept_from)
            for (int& v : row) v = -1;
        for (int e = 0; e < 8; ++e) {
            const int r = at(base + 0x4fe0 + e), offset = at(base + 0x4fe8 + e);
            if (offset == 0) continue;
            const int k = (offset - 6) / 5;
            if (e == 7 || r < 62 || r > 82 || offset < 6 || (offset - 6) % 5 != 0 || k > 4) {
                out.problem = "frame " + std::to_string(f) + ": re-arm slot " + std::to_string(e) + " is misplaced";
                continue;
            }
            kept_from[r][k] = r - 1;
        }
        // A sprite without a slot is re-armed by the displayer all the same
        // (in a repeated multicolour write), so every sprite runs three times.

        // The colour registers of the strips, record by record.
        int strip_colour[101][6];
        for (int r = 0; r <= 100; ++r) {
            for (int s = 0; s < 6; ++s) {
                strip_colour[r][s] = kept_from[r][s] >= 0 ? strip_colour[r - 1][s] : at(base + colour_table[s] + r) & 15;
                if (kept_from[r][s] >= 0 && strip_colour[r][s] != (at(base + colour_table[s] + r) & 15))
                    out.problem = "frame " + std::to_string(f) + ": a re-arm write drops a colour change";
            }
        }

        for (int y = 0; y < 200; ++y) {
            const int p = y / 2, r = (y + 1) / 2, row = y / 8;
            const bool upper = p < 64;
            const int bank = base + (upper ? 0x4000 : 0x0000);
            int screen;
            if (p < 64) screen = bank + 0x400 * (7 - p % 8);
            else if (p < 84) screen = bank + 0x2000 + 0x400 * (p % 4);
            else screen = bank + 0x2000 + 0x400 * ((p + 1) % 4);
            const int bitmap = bank + 0x2000;
            // The sprite rows run as in a .nuf file.
            const int a = nuf_sprite_offset(y);

            // Sprites 0..6 side by side, each 48 pixels wide: sprite 0 over
            // the FLI bug, sprite e + 1 over strip e.
            int data[7][3];
            for (int e = 0; e < 7; ++e) {
                const int block = bank + 64 * at(screen + 0x3f8 + e);
                for (int b = 0; b < 3; ++b) data[e][b] = at(block + (a + b) % 64);
            }
            for (int x = 0; x < 320; ++x) {
                const int c = x / 8;
                const bool set = (at(bitmap + row * 320 + c * 8 + y % 8) >> (7 - x % 8)) & 1;
                const int screen_byte = at(screen + 40 * row + c);
                int colour = set ? screen_byte >> 4 : screen_byte & 15;
                // Under the FLI bug the VIC reads $FF for the colours.
                if (c < 3) colour = 15;
                if (!set && x < 312) {
                    const int e = (x + 24) / 48;
                    const int q = x + 24 - 48 * e;
                    if ((data[e][q / 16] >> (7 - (q % 16) / 2)) & 1)
                        colour = e == 0 ? bug_sprite_colour : strip_colour[r][e - 1];
                }
                out.colour[static_cast<size_t>(f)][static_cast<size_t>(y * 320 + x)] = colour;
            }
        }
    }
    return out;
}

std::string mui_without_displayer(std::string mui) {
    for (int part : {0x3000, 0xb000})
        for (int address = part; address < part + 0x300; ++address)
            if (static_cast<size_t>(address - load_address + 2) < mui.size()) mui[static_cast<size_t>(address - load_address + 2)] = 0;
    return mui;
}

std::string mui_average_pixels(const MuiDecoded& d, const kolvane::Palette& palette) {
    std::string out(192000, '\0');
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const size_t i = static_cast<size_t>(y * 320 + x);
            const size_t at = static_cast<size_t>(199 - y) * 960 + static_cast<size_t>(x) * 3;
            for (int ch = 0; ch < 3; ++ch)
                out[at + 2 - static_cast<size_t>(ch)] =
                    static_cast<char>((palette.colour[d.colour[0][i]][ch] + palette.colour[d.colour[1][i]][ch]) / 2);
        }
    }
    return out;
}

std::string mui_flicker_pixels(const MuiDecoded& d, const kolvane::Palette& palette) {
    std::string out(192000, '\0');
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; x += 2) {
            const size_t i = static_cast<size_t>(y * 320 + x);
            const int frame0 = (luminance(palette, d.colour[0][i]) + luminance(palette, d.colour[0][i + 1])) / 2;
            const int frame1 = (luminance(palette, d.colour[1][i]) + luminance(palette, d.colour[1][i + 1])) / 2;
            const char v = static_cast<char>(std::abs(frame0 - frame1));
            const size_t at = static_cast<size_t>(199 - y) * 960 + static_cast<size_t>(x) * 3;
            for (int n = 0; n < 6; ++n) out[at + static_cast<size_t>(n)] = v;
        }
    }
    return out;
}

}  // namespace kolvane_test
