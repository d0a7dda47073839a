#include "muifli/pair_costs.h"

#include <array>

#include "core/worker_pool.h"
#include "muifli/block_costs.h"

namespace kolvane {

void build_pair_costs(Converter& c, WorkerPool& workers) {
    PairCosts& t = c.muifli.costs;
    const uint8_t* pixels = c.pictures.working_picture.bytes;
    // Colours by a small open-addressed hash of their 24 bits.
    constexpr int slots = 1024;
    int32_t slot_key[slots], slot_id[slots];
    for (int32_t& k : slot_key) k = -1;
    t.colour_count = 0;
    int32_t previous_key = -1, previous_id = 0;
    for (int i = 0; i < pixel_count; ++i) {
        const uint8_t* rgb = pixels + 3 * i;
        const int32_t key = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
        if (key != previous_key) {
            uint32_t h = (static_cast<uint32_t>(key) * 2654435761u) >> 22;
            while (slot_key[h] != -1 && slot_key[h] != key) h = (h + 1) % slots;
            if (slot_key[h] == -1) {
                if (t.colour_count == max_picture_colours)
                    fatal("the picture holds more than %d colours after quantisation.\n", max_picture_colours);
                slot_key[h] = key;
                slot_id[h] = t.colour_count;
                for (int ch = 0; ch < 3; ++ch) t.rgb[t.colour_count][ch] = rgb[ch];
                ++t.colour_count;
            }
            previous_key = key;
            previous_id = slot_id[h];
        }
        t.pixel_colour[i] = static_cast<uint8_t>(previous_id);
    }
    workers.run_batch(t.colour_count, [&](int id) {
        for (int a = -1; a <= 15; ++a) {
            for (int b = -1; b <= 15; ++b) {
                t.area[id][a + 1][b + 1] = pair_distance_to(c, t.rgb[id], false, a, b);
                t.bug[id][a + 1][b + 1] = pair_distance_to(c, t.rgb[id], true, a, b);
            }
        }
    });
}

BlockLineCodes block_line_codes(const Converter& c, const CodeColours& set) {
    BlockLineCodes codes;
    for (int32_t k : all_codes) codes.offset[k] = (code_colour(k, 0, set) + 1) * 17 + code_colour(k, 1, set) + 1;
    codes.flicker = pair_flickers(role_luminance(c, set));
    return codes;
}

CodeChoice table_code_pair(const Converter& c, int x, int y, const BlockLineCodes& codes) {
    const int32_t* left = pixel_costs(c, x, y)[0];
    const int32_t* right = pixel_costs(c, x + 1, y)[0];
    int32_t d0[19], d1[19];
    for (int32_t k : all_codes) {
        d0[k] = left[codes.offset[k]];
        d1[k] = right[codes.offset[k]];
    }
    return choose_codes(d0, d1, codes.flicker);
}

namespace {

// The codes 0..18 numbered 0..8: by frame 0's role, then frame 1's value.
constexpr int dense_code(int32_t code) { return (code >> 3) * 3 + (code & 7); }

}  // namespace

void block_line_code_pairs(const Converter& c, int x0, int y, const BlockLineCodes& codes, CodeChoice out[4]) {
    // Each code's distance on the first and the second pixel of each pair,
    // the pairs side by side.
    Lanes first[9], second[9];
    for (int q = 0; q < 4; ++q) {
        const int32_t* left = pixel_costs(c, x0 + 2 * q, y)[0];
        const int32_t* right = pixel_costs(c, x0 + 2 * q + 1, y)[0];
        for (int32_t k : all_codes) {
            first[dense_code(k)][q] = left[codes.offset[k]];
            second[dense_code(k)][q] = right[codes.offset[k]];
        }
    }
    // choose_codes in every lane: the same selects, as vector masks.
    static const auto table = [] {
        std::array<uint8_t, 2 * pair_table_size> t{};
        for (int n = 0; n < pair_table_size; ++n) {
            t[static_cast<size_t>(2 * n)] = static_cast<uint8_t>(dense_code(pair_table[n].first));
            t[static_cast<size_t>(2 * n + 1)] = static_cast<uint8_t>(dense_code(pair_table[n].second));
        }
        return t;
    }();
    Lanes best{}, best_error = first[table[0]] + second[table[1]];
    Lanes best_flicker = Lanes{} + codes.flicker.of[0];
    for (int n = 1; n < pair_table_size; ++n) {
        const Lanes e = first[table[static_cast<size_t>(2 * n)]] + second[table[static_cast<size_t>(2 * n + 1)]];
        const Lanes fl = Lanes{} + codes.flicker.of[n];
        const Lanes smaller = e < best_error;
        const Lanes lower_flicker = (e <= best_error) & (fl < best_flicker);
        best = (smaller | lower_flicker) ? Lanes{} + n : best;
        best_flicker = lower_flicker ? fl : best_flicker;
        best_error = smaller ? e : best_error;
    }
    for (int q = 0; q < 4; ++q) out[q] = {pair_table[best[q]].first, pair_table[best[q]].second, best_error[q]};
}

}  // namespace kolvane
