#include "support/nuf_decoder.h"

#include "displayer/nufli_displayer_layout.h"

namespace kolvane_test {

namespace {

// The addresses and tables of the memory layout are the displayer's own
// (its layout scope); how the VIC shows them is this decoder's reading.
namespace layout = kolvane::nufli_displayer;

constexpr int load_address = layout::image_start;
constexpr int image_length = layout::image_end - layout::image_start;
constexpr const int (&switch_column)[6] = layout::switch_columns;

struct Memory {
    const std::string& file;
    bool inside(int address) const { return address >= load_address && address < load_address + image_length; }
    int at(int address) const { return static_cast<uint8_t>(file[static_cast<size_t>(address - load_address + 2)]); }
};

// The screen that line pair p is shown through: its address in the C64.
int screen_of_pair(int p) {
    const int screens = p < layout::upper_bank_pairs ? layout::upper_screens : layout::lower_screens;
    return screens + layout::screen_size * layout::pair_screens[p];
}

}  // namespace

int nuf_sprite_offset(int y) { return layout::sprite_offsets[y]; }

NufDecoded decode_nuf(const std::string& file) {
    NufDecoded out;
    if (file.size() != image_length + 2) {
        out.problem = "file size " + std::to_string(file.size());
        return out;
    }
    if (static_cast<uint8_t>(file[0]) != (load_address & 0xff) || static_cast<uint8_t>(file[1]) != load_address >> 8) {
        out.problem = "load address is not $2000";
        return out;
    }
    const Memory mem{file};

    // VIC registers $D020..$D02E that the picture uses (colours, 4 bits).
    int vic[0x2f + 1] = {};
    for (int j = 0; j < 6; ++j) vic[0x28 + j] = mem.at(switch_column[j]) & 15;
    vic[0x26] = mem.at(layout::bug_multi1) & 15;
    vic[0x25] = mem.at(layout::bug_multi0) & 15;
    vic[0x2e] = mem.at(layout::bug_colour7) & 15;
    vic[0x27] = mem.at(layout::bug_colour0) & 15;
    // Sprites start their third run (line 165) only if their Y coordinate
    // was written between the start of the second run (line 123) and then.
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
                    } else if (y < layout::second_run_line || y > layout::third_run_line - 2) {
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
        const bool upper = p < layout::upper_bank_pairs;
        const int bank = upper ? layout::upper_bank : layout::lower_bank;
        const int screen = screen_of_pair(p);
        const int row = y / 8;
        const int bitmap = upper ? layout::upper_bitmap : layout::lower_bitmap;
        const int o = nuf_sprite_offset(y);
        const bool fli_bug_line = y % 8 >= 2;

        int sprite_data[8][3] = {};
        for (int sprite = 0; sprite < 8; ++sprite) {
            const bool shown = y < layout::third_run_line || rearmed[sprite];
            const int block = bank + 64 * mem.at(screen + layout::sprite_pointers + sprite);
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
    for (const kolvane::AssembledRegion& region : layout::regions)
        for (int address = region.start; address < region.start + region.size; ++address)
            nuf[static_cast<size_t>(address - load_address + 2)] = 0;
    return nuf;
}

}  // namespace kolvane_test
