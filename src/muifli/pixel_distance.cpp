// The measures every MUIFLI search compares candidates with: the distance
// of a pixel to a pair of frame colours, the best codes of a pixel pair,
// and the error of a whole block.
#include "muifli/muifli.h"

#include <array>
#include <cstdlib>

namespace kolvane {

// One sprite bit covers both pixels of a pair, so no frame may show paper
// on one pixel and the sprite on the other. The table holds every pair that
// respects this and three that do not, (PP, SP), (SP, SS) and (PS, SS);
// where those win, the sprite bit shows on both pixels.
const CodePair pair_table[pair_table_size] = {
    {II, II}, {II, PP}, {II, SS}, {II, PI}, {II, IP}, {II, SI}, {II, IS}, {II, PS}, {II, SP},
    {PP, II}, {PP, PP}, {PP, PI}, {PP, IP}, {PP, SP},
    {SS, II}, {SS, SS}, {SS, SI}, {SS, IS},
    {IP, II}, {IP, PP}, {IP, PI}, {IP, IP}, {IP, SI}, {IP, SP},
    {PI, II}, {PI, PP}, {PI, PI}, {PI, IP}, {PI, IS}, {PI, PS},
    {IS, II}, {IS, SS}, {IS, PI}, {IS, SI}, {IS, IS}, {IS, PS},
    {SI, II}, {SI, SS}, {SI, IP}, {SI, SI}, {SI, IS}, {SI, SP},
    {SP, II}, {SP, SS}, {SP, IP}, {SP, SI}, {SP, SP},
    {PS, II}, {PS, SS}, {PS, PI}, {PS, IS}, {PS, PS},
};

namespace {

const uint8_t* pixel_at(const Converter& c, int x, int y) {
    return c.pictures.working_picture.bytes + y * picture_row_bytes + x * 3;
}

int32_t luminance_of(const Converter& c, int32_t colour) { return colour < 0 ? 0 : c.colours.dest_luminance[colour]; }

}  // namespace

int32_t mix_pixel_distance(const Converter& c, int x, int y, int32_t a, int32_t b) {
    return mix_distance_to(c, pixel_at(c, x, y), a, b);
}

int32_t mix_distance_to(const Converter& c, const uint8_t* rgb, int32_t a, int32_t b) {
    if (a < 0 || b < 0) return pair_penalty;
    const int32_t i = c.colours.mix_index[a][b];
    if (i == -1) return pair_penalty;
    const int32_t dr = std::abs(c.colours.mix_red[i] - rgb[0]);
    const int32_t dg = std::abs(c.colours.mix_green[i] - rgb[1]);
    const int32_t db = std::abs(c.colours.mix_blue[i] - rgb[2]);
    return dr * dr + dg * dg + db * db;
}

int32_t pair_distance(const Converter& c, int x, int y, int32_t a, int32_t b) {
    return pair_distance_to(c, pixel_at(c, x, y), x <= 23, a, b);
}

int32_t pair_distance_to(const Converter& c, const uint8_t* rgb, bool bug_area, int32_t a, int32_t b) {
    if (a != b && c.settings.solid_only) return pair_penalty;
    if (a < 0 || b < 0) return pair_penalty;
    int32_t target[3];
    if (!bug_area) {
        const int32_t i = c.colours.mix_index[a][b];
        if (i == -1) return pair_penalty;
        target[0] = c.colours.mix_red[i];
        target[1] = c.colours.mix_green[i];
        target[2] = c.colours.mix_blue[i];
    } else {
        // Under the FLI bug the colours are fixed, and any pair is taken
        // for what it is: its plain average.
        const Palette& d = c.settings.dest_palette;
        for (int ch = 0; ch < 3; ++ch) target[ch] = (d.colour[a][ch] + d.colour[b][ch]) / 2;
    }
    const int32_t dr = std::abs(target[0] - rgb[0]);
    const int32_t dg = std::abs(target[1] - rgb[1]);
    const int32_t db = std::abs(target[2] - rgb[2]);
    const int32_t m = dr * dr + dg * dg + db * db;
    if (m <= 10) return m;
    // Beyond the smallest differences the channels count by how bright
    // they look.
    const double s = (dg * 0.59 + dr * 0.3) + db * 0.11;
    return static_cast<int32_t>(s * s * 3.0);
}

RoleLuminance role_luminance(const Converter& c, const CodeColours& set) {
    RoleLuminance l;
    for (int f = 0; f < 2; ++f) {
        l.of[f][ink_role] = luminance_of(c, set.ink[f]);
        l.of[f][paper_role] = luminance_of(c, set.paper[f]);
        l.of[f][sprite_role] = luminance_of(c, set.sprite[f]);
    }
    return l;
}

int32_t flicker_measure(const Converter& c, int32_t k0, int32_t k1, const CodeColours& set) {
    return pair_flicker_of(role_luminance(c, set), k0, k1);
}

CodeChoice choose_codes(const int32_t first[19], const int32_t second[19], const PairFlickers& flicker) {
    // Without branches: which pair wins depends on the pixels, and a
    // mispredicted jump costs more than the few selects per pair.
    int32_t best = 0;
    int32_t best_error = first[pair_table[0].first] + second[pair_table[0].second];
    int32_t best_flicker = flicker.of[0];
    for (int n = 1; n < pair_table_size; ++n) {
        const int32_t e = first[pair_table[n].first] + second[pair_table[n].second];
        const int32_t fl = flicker.of[n];
        const bool smaller = e < best_error;
        const bool lower_flicker = e <= best_error && fl < best_flicker;
        // The flicker bar is the lowest seen among pairs that were best or
        // equal to the best; a smaller error does not reset it. An equal
        // error takes over only below the bar.
        best = smaller || lower_flicker ? n : best;
        best_flicker = lower_flicker ? fl : best_flicker;
        best_error = smaller ? e : best_error;
    }
    return {pair_table[best].first, pair_table[best].second, best_error};
}

PairFlickers pair_flickers(const RoleLuminance& l) {
    // pair_flicker_of, with the roles of every table entry's codes looked
    // up once and the nine differences of each kind made first.
    struct Roles {
        uint8_t first[2], second[2];  // frames 0 and 1
    };
    static const auto roles = [] {
        std::array<Roles, pair_table_size> r{};
        for (int n = 0; n < pair_table_size; ++n)
            for (int f = 0; f < 2; ++f) {
                r[static_cast<size_t>(n)].first[f] = static_cast<uint8_t>(code_role(pair_table[n].first, f));
                r[static_cast<size_t>(n)].second[f] = static_cast<uint8_t>(code_role(pair_table[n].second, f));
            }
        return r;
    }();
    int32_t from_frame1[3][3], from_frame0[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            from_frame1[i][j] = std::abs(l.of[1][i] - l.of[0][j]);
            from_frame0[i][j] = std::abs(l.of[0][i] - l.of[1][j]);
        }
    PairFlickers f;
    for (int n = 0; n < pair_table_size; ++n) {
        const Roles& r = roles[static_cast<size_t>(n)];
        f.of[n] = from_frame1[r.first[1]][r.second[0]] + from_frame0[r.first[0]][r.second[1]];
    }
    return f;
}

CodeChoice best_code_pair(const Converter& c, int x, int y, const CodeColours& set) {
    int32_t first[19], second[19];
    for (int32_t k : all_codes) {
        first[k] = pair_distance(c, x, y, code_colour(k, 0, set), code_colour(k, 1, set));
        second[k] = pair_distance(c, x + 1, y, code_colour(k, 0, set), code_colour(k, 1, set));
    }
    return choose_codes(first, second, pair_flickers(role_luminance(c, set)));
}

int32_t evaluate_block(const Converter& c, int x0, int y, int32_t i0, int32_t i1, int32_t p0, int32_t p1,
                       const int32_t first[2], const int32_t second[2], int32_t limit) {
    const CodeColours top{{i0, i1}, {p0, p1}, {first[0], first[1]}};
    const CodeColours bottom{{i0, i1}, {p0, p1}, {second[0], second[1]}};
    int32_t sum = 0;
    for (int x = x0; x < x0 + 8; x += 2) {
        sum += best_code_pair(c, x, y, top).error;
        if (limit >= 0 && sum > limit) return sum;
        sum += best_code_pair(c, x, y + 1, bottom).error;
        if (limit >= 0 && sum > limit) return sum;
    }
    return sum;
}

}  // namespace kolvane
