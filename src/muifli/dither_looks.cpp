// What a pixel pair can show with --dither: the perceived colours of the
// two pixels for every code pair the pair rules allow.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "colour/perceptual.h"
#include "core/worker_pool.h"
#include "muifli/dither_looks.h"

namespace kolvane {

namespace {

// The colours the two pixels of a pair show in each frame for the codes,
// as the packed bits show them: a set bitmap bit shows ink, else the
// sprite where either pixel of the pair sets the shared sprite bit, else
// paper.
void shown_colours(const CodeColours& set, const CodePair& codes, int32_t shown[2][2]) {
    const int32_t pixel_codes[2] = {codes.first, codes.second};
    for (int f = 0; f < 2; ++f) {
        const bool sprite_bit = code_role(codes.first, f) == sprite_role || code_role(codes.second, f) == sprite_role;
        for (int i = 0; i < 2; ++i)
            shown[i][f] = code_role(pixel_codes[i], f) == ink_role ? set.ink[f]
                          : sprite_bit                             ? set.sprite[f]
                                                                   : set.paper[f];
    }
}

// Whether a pixel may show colours a and b in its two frames.
bool colours_allowed(const Converter& c, bool bug_area, int32_t a, int32_t b) {
    if (a != b && c.settings.solid_only) return false;
    if (a < 0 || b < 0) return false;
    return bug_area || c.colours.mix_index[a][b] != -1;
}

// The looks a band of lines has worked out, by what they depend on: an
// open-addressed table with room to spare for a band's block lines.
struct LookKeys {
    static constexpr int slots = 2048;
    uint64_t key[slots];
    int index[slots];
    LookKeys() {
        for (int& i : index) i = -1;
    }
    // The index stored for the key (-1 when new: the caller stores it).
    int& find(uint64_t k) {
        uint32_t h = static_cast<uint32_t>((k * 0x9E3779B97F4A7C15ull) >> 53);
        while (index[h] >= 0 && key[h] != k) h = (h + 1) & (slots - 1);
        key[h] = k;
        return index[h];
    }
};

uint8_t mix_of(int32_t a, int32_t b) { return static_cast<uint8_t>(std::min(a, b) * 16 + std::max(a, b)); }

}  // namespace

ShownMixes shown_mixes(const Converter& c, int x, int y, CodePair codes) {
    const CodeColours set = block_line_colours(c, y, x >> 3);
    if (c.settings.deflicker) codes = deflicker_pair(c, x, y, codes, set);
    int32_t shown[2][2];
    shown_colours(set, codes, shown);
    ShownMixes m;
    for (int i = 0; i < 2; ++i) m.mix[i] = mix_of(std::max(shown[i][0], 0), std::max(shown[i][1], 0));
    return m;
}

void pair_looks(const Converter& c, int x, int y, PairLooks& out) {
    const CodeColours set = block_line_colours(c, y, x >> 3);
    const bool bug_area = x < 24;
    const int32_t* L = c.colours.dest_luminance;
    int32_t flicker[pair_table_size];
    uint16_t keys[pair_table_size];  // of each look: its two colours
    out.count = 0;
    out.mix_count[0] = out.mix_count[1] = 0;
    for (int n = 0; n < pair_table_size; ++n) {
        CodePair codes = pair_table[n];
        if (c.settings.deflicker) codes = deflicker_pair(c, x, y, codes, set);
        int32_t shown[2][2];
        shown_colours(set, codes, shown);
        if (!colours_allowed(c, bug_area, shown[0][0], shown[0][1]) ||
            !colours_allowed(c, bug_area, shown[1][0], shown[1][1]))
            continue;
        Look look{{mix_of(shown[0][0], shown[0][1]), mix_of(shown[1][0], shown[1][1])}, static_cast<uint8_t>(n), 0};
        // As flicker_measure: level when each pixel shows in one frame what
        // the other shows in the other frame.
        const int32_t fl = std::abs(L[shown[0][1]] - L[shown[1][0]]) + std::abs(L[shown[0][0]] - L[shown[1][1]]);
        const uint16_t key = static_cast<uint16_t>(look.mix[0] << 8 | look.mix[1]);
        int k = 0;
        while (k < out.count && keys[k] != key) ++k;
        if (k == out.count) {
            for (int i = 0; i < 2; ++i) {
                int slot = 0;
                while (slot < out.mix_count[i] && out.mix[i][slot] != look.mix[i]) ++slot;
                if (slot == out.mix_count[i]) out.mix[i][out.mix_count[i]++] = look.mix[i];
                look.slots = static_cast<uint8_t>(look.slots | slot << (4 * i));
            }
            keys[k] = key;
            out.look[out.count] = look;
            flicker[out.count++] = fl;
        } else if (fl < flicker[k]) {
            out.look[k].pair = look.pair;
            flicker[k] = fl;
        }
    }
}

void set_up_looks(const Converter& c, MuifliDitherTables& t, WorkerPool& workers) {
    const Palette& source = c.settings.source_palette;
    for (int a = 0; a < 16; ++a)
        for (int b = a; b < 16; ++b) {
            // The result picture shows the average of the two frames'
            // colour bytes.
            for (int ch = 0; ch < 3; ++ch)
                t.linear[a * 16 + b][ch] = srgb_to_linear((source.colour[a][ch] + source.colour[b][ch]) / 2);
            t.lanes[a * 16 + b] = vec(t.linear[a * 16 + b]);
        }
    // The deflicker rules depend on the pair's place (x mod 4) and the
    // line's parity; without them the looks are the same for the whole
    // block line.
    t.by_position = c.settings.deflicker;
    const int halves = t.by_position ? 2 : 1;
    constexpr int lines = picture_height / look_bands;
    std::atomic<int> taken{0};  // entries of distinct
    workers.run_batch(look_bands, [&](int band) {
        // What pair_looks depends on: the block line's colours, whether it
        // lies in the FLI bug, and with -d the place and the line parity.
        LookKeys keys;
        for (int k = 0; k < lines; ++k) {
            // With -d the looks of one line parity differ from the other's:
            // a band takes lines of one parity then, the even or odd lines
            // of twice as many.
            const int y = t.by_position ? (band >> 1) * 2 * lines + (band & 1) + 2 * k : band * lines + k;
            for (int block = 0; block < 40; ++block) {
                const CodeColours set = block_line_colours(c, y, block);
                uint64_t key = block < 3 ? 1 : 0;
                for (int f = 0; f < 2; ++f)
                    key = key << 15 | static_cast<uint64_t>((set.ink[f] + 1) << 10 | (set.paper[f] + 1) << 5 | (set.sprite[f] + 1));
                for (int half = 0; half < halves; ++half) {
                    const uint64_t place = t.by_position ? key << 2 | static_cast<uint64_t>((y & 1) << 1 | half) : key;
                    int& slot = keys.find(place);
                    if (slot < 0) {
                        slot = taken.fetch_add(1, std::memory_order_relaxed);
                        pair_looks(c, 8 * block + 2 * half, y, t.distinct[slot]);
                    }
                    t.look_index[half][y][block] = static_cast<uint16_t>(slot);
                }
            }
        }
    });
}

}  // namespace kolvane
