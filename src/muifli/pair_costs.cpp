#include "muifli/pair_costs.h"

#include <algorithm>
#include <array>

#include "colour/colour.h"
#include "core/worker_pool.h"
#include "muifli/block_costs.h"

namespace kolvane {

namespace {

// Colours numbered in the order they come, by a small open-addressed hash
// of their 24 bits.
struct ColourNumbers {
    static constexpr int slots = 1024;
    int32_t slot_key[slots];
    int32_t slot_id[slots];
    int32_t count = 0;
    int32_t key[max_picture_colours];  // of each number

    ColourNumbers() {
        for (int32_t& k : slot_key) k = -1;
    }
    // The number of colour `k`, a new one if it is new; -1 when the
    // numbers have run out.
    int32_t number(int32_t k) {
        uint32_t h = (static_cast<uint32_t>(k) * 2654435761u) >> 22;
        while (slot_key[h] != -1 && slot_key[h] != k) h = (h + 1) % slots;
        if (slot_key[h] == -1) {
            if (count == max_picture_colours) return -1;
            slot_key[h] = k;
            slot_id[h] = count;
            key[count++] = k;
        }
        return slot_id[h];
    }
};

constexpr int colour_bands = 20;  // of 10 lines
constexpr int band_pixels = pixel_count / colour_bands;

[[noreturn]] void too_many_colours() {
    fatal("the picture holds more than %d colours after quantisation.\n", max_picture_colours);
}

}  // namespace

void build_pair_costs(Converter& c, WorkerPool& workers) {
    PairCosts& t = c.muifli.costs;
    const uint8_t* pixels = c.pictures.working_picture.bytes;
    // Bands of lines number their colours apart, each in the order of first
    // appearance; the bands' lists taken in band order then number every
    // colour by its first appearance in the whole picture, as one pass over
    // it would.
    struct BandColours {
        int32_t count;  // -1: more than the numbers
        int32_t key[max_picture_colours];
        uint8_t global[max_picture_colours];  // the picture's number of each
    };
    std::array<BandColours, colour_bands> band;
    workers.run_batch(colour_bands, [&](int b) {
        ColourNumbers numbers;
        BandColours& out = band[static_cast<size_t>(b)];
        out.count = -1;
        int32_t previous_key = -1, previous_id = 0;
        for (int i = b * band_pixels; i < (b + 1) * band_pixels; ++i) {
            const uint8_t* rgb = pixels + 3 * i;
            const int32_t key = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
            if (key != previous_key) {
                previous_id = numbers.number(key);
                if (previous_id < 0) return;
                previous_key = key;
            }
            t.pixel_colour[i] = static_cast<uint8_t>(previous_id);
        }
        out.count = numbers.count;
        std::copy(numbers.key, numbers.key + numbers.count, out.key);
    });
    ColourNumbers all;
    for (BandColours& b : band) {
        if (b.count < 0) too_many_colours();
        for (int n = 0; n < b.count; ++n) {
            const int32_t id = all.number(b.key[n]);
            if (id < 0) too_many_colours();
            b.global[n] = static_cast<uint8_t>(id);
        }
    }
    t.colour_count = all.count;
    for (int id = 0; id < all.count; ++id)
        for (int ch = 0; ch < 3; ++ch) t.rgb[id][ch] = static_cast<uint8_t>(all.key[id] >> (16 - 8 * ch));
    // The bands' pixels get the picture's numbers, while the distance
    // tables of each colour are made.
    workers.run_batch(colour_bands + t.colour_count, [&](int task) {
        if (task < colour_bands) {
            const uint8_t* to = band[static_cast<size_t>(task)].global;
            for (int i = task * band_pixels; i < (task + 1) * band_pixels; ++i) t.pixel_colour[i] = to[t.pixel_colour[i]];
            return;
        }
        const int id = task - colour_bands;
        for (int a = -1; a <= 15; ++a) {
            for (int b = -1; b <= 15; ++b) {
                t.area[id][a + 1][b + 1] = pair_distance_to(c, t.rgb[id], false, a, b);
                t.bug[id][a + 1][b + 1] = pair_distance_to(c, t.rgb[id], true, a, b);
            }
        }
        int32_t best_distance = 0;
        for (int i = 0; i < c.settings.mix_count; ++i) {
            const int32_t d = mix_distance_to(c, t.rgb[id], mix_table[i].first, mix_table[i].second);
            if (i == 0 || d < best_distance) {
                t.nearest_mix[id] = i;
                best_distance = d;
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
