#include "support/nuf_decoder.h"

namespace kolvane_test {

namespace {

constexpr int load_address = 0x2000;
constexpr int image_length = 23040;
constexpr int switch_column[6] = {0x2400, 0x2480, 0x2800, 0x2880, 0x2c00, 0x2c80};

struct Memory {
    const std::string& file;
    bool inside(int address) const { return address >= load_address && address < load_address + image_length; }
    int at(int address) const { return static_cast<uint8_t>(file[static_cast<size_t>(address - load_address + 2)]); }
};

// The screen that line pair p is shown through: its address in the C64.
int screen_of_pair(int p) {
    if (p < 64) return 0x4000 + 0x400 * (7 - p % 8);
    const int n = p < 84 ? (p - 64) % 4 : (p - 63) % 4;
    return 0x2000 + 0x400 * n;
}

}  // namespace

int nuf_sprite_offset(int y) {
    int o = 5;
    for (int line = 0; line < y; ++line) {
        if (line % 2 == 0) o += 3;
        if (o > 63) o %= 64;
        if (o == 63) o = 0;
    }
    return o;
}

NufDecoded decode_nuf(const std::string& file) {
    NufDecoded out;
    if (file.size() != image_length + 2) {
        out.problem = "file size " + std::to_string(file.size());
        return out;
    }
    if (static_cast<uint8_t>(file[0]) != 0x00 || static_cast<uint8_t>(file[1]) != 0x20) {
        out.problem = "load address is not $2000";
        return out;
    }
    const Memory mem{file};

    // VIC registers $D020..$D02E that the picture uses (colours, 4 bits).
    int vic[0x2f + 1] = {};
    for (int j = 0; j < 6; ++j) vic[0x28 + j] = mem.at(switch_column[j]) & 15;
    vic[0x26] = mem.at(0x3ff0) & 15;
    vic[0x25] = mem.at(0x3ff1) & 15;
    vic[0x2e] = mem.at(0x3ff6) & 15;
    vic[0x27] = mem.at(0x3ff7) & 15;
    // Sprites start their third run at line 165 only if their Y coordinate
    // was set to 212 between the start of the second run (line 123) and 165.
    bool rearmed[8] = {};
    // Bug colour writes made while line y - 1 was drawn; they show from y.
    int pending_register[6], pending_value[6], pending = 0;

    for (int y = 0; y < 200; ++y) {
        for (int n = 0; n < pending; ++n) vic[pending_register[n]] = pending_value[n];
        pending = 0;
        if (y % 2 == 1) {
            // The display code of pair k - 1 performs the six writes of
            // switch row k; they show from line 2k - 1.
            const int k = (y + 1) / 2;
            for (int j = 0; j < 6; ++j) {
                const int v = mem.at(switch_column[j] + k);
                if (v < 0x10) {
                    vic[0x28 + j] = v;
                } else if (v < 0x20) {
                    const int reg = v - 0x10;
                    if (reg % 2 == 0) {
                        out.problem = "switch writes an X coordinate in row " + std::to_string(k);
                    } else if (y < 123 || y > 163) {
                        out.problem = "sprite Y write outside lines 123..163 in row " + std::to_string(k);
                    } else {
                        rearmed[reg / 2] = true;
                    }
                } else if (v < 0x30) {
                    out.problem = "switch writes the border colour in row " + std::to_string(k);
                } else {
                    // The six writes of a row follow the forced bad line
                    // 2k - 2 and the sprite fetches, so they land while
                    // line 2k - 1 is drawn, each just before its strip. The
                    // bug sprites at x 0..23 are drawn by then (switch 0,
                    // the first, never carries a bug colour): bug colours
                    // change from line 2k.
                    pending_register[pending] = 0x20 + (v >> 4);
                    pending_value[pending] = v & 15;
                    ++pending;
                }
            }
        }

        const int p = y / 2;
        const bool upper = p < 64;
        const int bank = upper ? 0x4000 : 0x0000;
        const int screen = screen_of_pair(p);
        const int row = y / 8;
        const int bitmap = upper ? 0x6000 : 0x2000;
        const int o = nuf_sprite_offset(y);
        const bool fli_bug_line = y % 8 >= 2;

        int sprite_data[8][3] = {};
        for (int sprite = 0; sprite < 8; ++sprite) {
            const bool shown = y < 165 || rearmed[sprite];
            const int block = bank + 64 * mem.at(screen + 0x3f8 + sprite);
            for (int i = 0; i < 3; ++i) {
                const int address = block + (o + i) % 64;
                if (!mem.inside(address)) {
                    out.problem = "sprite " + std::to_string(sprite) + " of pair " + std::to_string(p) +
                                  " points outside the file";
                    continue;
                }
                sprite_data[sprite][i] = shown ? mem.at(address) : 0;
            }
        }

        for (int x = 0; x < 320; ++x) {
            const int column = x / 8;
            const bool set = (mem.at(bitmap + row * 320 + column * 8 + y % 8) >> (7 - x % 8)) & 1;
            const int screen_byte = mem.at(screen + 40 * row + column);
            int ink = screen_byte >> 4, paper = screen_byte & 15;
            int colour;
            bool main = false;
            if (x < 24) {
                // The FLI bug: on six of eight lines the VIC reads $FF for
                // the colours of the first three columns.
                if (fli_bug_line) ink = paper = 15;
                const int hires = (sprite_data[0][x / 8] >> (7 - x % 8)) & 1;
                const int q = x / 2;
                const int multi = (sprite_data[7][q / 4] >> (2 * (3 - q % 4))) & 3;
                if (set) colour = ink;
                else if (hires) colour = vic[0x27];
                else if (multi == 1) colour = vic[0x25];
                else if (multi == 3) colour = vic[0x26];
                else if (multi == 2) colour = vic[0x2e];
                else colour = paper;
            } else if (x < 312) {
                const int s = (x - 24) / 48;
                const int q = (x - 24 - 48 * s) / 2;
                const int bit = (sprite_data[s + 1][q / 8] >> (7 - q % 8)) & 1;
                if (set) colour = ink;
                else if (bit) {
                    colour = vic[0x28 + s];
                    main = true;
                } else colour = paper;
            } else {
                colour = set ? ink : paper;
            }
            out.colour[static_cast<size_t>(y * 320 + x)] = colour;
            out.from_main_sprite[static_cast<size_t>(y * 320 + x)] = main ? 1 : 0;
        }
    }
    return out;
}

std::vector<int> bmp_colour_indices(const std::string& bmp, const kolvane::Palette& palette) {
    std::vector<int> out(64000, -1);
    if (bmp.size() != 192054) return out;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const size_t at = 54 + static_cast<size_t>(199 - y) * 960 + static_cast<size_t>(x) * 3;
            const int b = static_cast<uint8_t>(bmp[at]), g = static_cast<uint8_t>(bmp[at + 1]),
                      r = static_cast<uint8_t>(bmp[at + 2]);
            for (int k = 0; k < 16; ++k)
                if (palette.colour[k][0] == r && palette.colour[k][1] == g && palette.colour[k][2] == b)
                    out[static_cast<size_t>(y * 320 + x)] = k;
        }
    }
    return out;
}

std::string nuf_without_displayer(std::string nuf) {
    const int regions[3][2] = {{0x3000, 0x31f4}, {0x3300, 0x33d5}, {0x3fc0, 0x3fef}};
    for (const auto& region : regions)
        for (int address = region[0]; address <= region[1]; ++address)
            nuf[static_cast<size_t>(address - 0x2000 + 2)] = 0;
    return nuf;
}

}  // namespace kolvane_test
