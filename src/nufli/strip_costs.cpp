// The pair cost in the sprite area is the cheapest of seven patterns. The
// four patterns of ink and paper alone form the cross product {ink, paper}
// x {ink, paper}, so their minimum is min(left ink, left paper) + min(right
// ink, right paper); the three patterns with the sprite, (ink, sprite),
// (sprite, sprite) and (sprite, ink), depend on ink and sprite only.
// A colour of -1 offers nothing: its distance is taken as no_pattern_cost,
// so every pattern that uses it costs at least that much.
//
// Two sources of one colour are skipped by the pair choice, but the skipped
// pattern always costs the same as (ink, ink) or (paper, paper), which stay
// allowed, so the minimum is unchanged.
#include "nufli/strip_costs.h"


namespace kolvane {

namespace {

// The lanes of a row: paper -1..15, then padding.
CostVector lanes_of(const int16_t* values, int vector, int16_t pad) {
    CostVector v;
    for (int lane = 0; lane < 8; ++lane) {
        const int p = vector * 8 + lane;
        v[lane] = p < colour_choices ? values[p] : pad;
    }
    return v;
}

void fill_sprite_column(StripCosts& costs, int cell, int line, int v) {
    const int16_t(&left)[4][colour_choices] = costs.left[cell][line];
    const int16_t(&right)[4][colour_choices] = costs.right[cell][line];
    // Per pixel pair and ink, the cheapest pattern with the sprite,
    // computed for all inks at once (lanes are inks here).
    alignas(16) int16_t with_sprite[4][row_lanes];
    for (int k = 0; k < 4; ++k) {
        const CostVector sprite_left = broadcast(left[k][v]), sprite_right = broadcast(right[k][v]);
        for (int j = 0; j < row_vectors; ++j) {
            const CostVector ink_left = lanes_of(left[k], j, no_pattern_cost);
            const CostVector ink_right = lanes_of(right[k], j, no_pattern_cost);
            const CostVector cost = vmin(vmin(ink_left + sprite_right, sprite_left + sprite_right), sprite_left + ink_right);
            *reinterpret_cast<CostVector*>(&with_sprite[k][8 * j]) = vmin(cost, broadcast(no_pattern_cost));
        }
    }
    const CostVector(&bitmap_only)[4][table_vectors] = costs.bitmap_only[cell][line];
    CostVector* out = costs.line[cell][line][v];
    // Lane 0 of a row's last vector is paper 15; the rest is padding.
    const CostVector keep = {-1, 0, 0, 0, 0, 0, 0, 0};
    const CostVector padding = {0, padding_cost, padding_cost, padding_cost, padding_cost, padding_cost, padding_cost, padding_cost};
    for (int i = 0; i < colour_choices; ++i) {
        const CostVector g0 = broadcast(with_sprite[0][i]), g1 = broadcast(with_sprite[1][i]);
        const CostVector g2 = broadcast(with_sprite[2][i]), g3 = broadcast(with_sprite[3][i]);
        for (int j = 0; j < row_vectors; ++j) {
            const int n = i * row_vectors + j;
            out[n] = vmin(bitmap_only[0][n], g0) + vmin(bitmap_only[1][n], g1) + vmin(bitmap_only[2][n], g2) +
                     vmin(bitmap_only[3][n], g3);
        }
        CostVector& last = out[i * row_vectors + 2];
        last = (last & keep) | padding;
    }
    costs.ready[cell][line][v] = true;
}

const CostVector* sprite_column(StripCosts& costs, int cell, int line, int32_t colour) {
    const int v = colour + 1;
    if (!costs.ready[cell][line][v]) fill_sprite_column(costs, cell, line, v);
    return costs.line[cell][line][v];
}

}  // namespace

void start_strip_costs(const Converter& c, StripCosts& costs, int s, int y) {
    for (int cell = 0; cell < 6; ++cell) {
        for (int line = 0; line < 2; ++line) {
            const int first = (y + line) * picture_width + 24 + 48 * s + 8 * cell;
            for (int k = 0; k < 4; ++k) {
                int16_t* left = costs.left[cell][line][k];
                int16_t* right = costs.right[cell][line][k];
                left[0] = right[0] = no_pattern_cost;
                for (int n = 0; n < 16; ++n) {
                    left[n + 1] = static_cast<int16_t>(c.colours.pixel_colour_distance[first + 2 * k][n]);
                    right[n + 1] = static_cast<int16_t>(c.colours.pixel_colour_distance[first + 2 * k + 1][n]);
                }
                const CostVector limit = broadcast(no_pattern_cost);
                CostVector* out = costs.bitmap_only[cell][line][k];
                for (int j = 0; j < row_vectors; ++j) {
                    const CostVector left_paper = lanes_of(left, j, no_pattern_cost);
                    const CostVector right_paper = lanes_of(right, j, no_pattern_cost);
                    for (int i = 0; i < colour_choices; ++i)
                        out[i * row_vectors + j] =
                            vmin(vmin(broadcast(left[i]), left_paper) + vmin(broadcast(right[i]), right_paper), limit);
                }
            }
            for (bool& r : costs.ready[cell][line]) r = false;
        }
    }
}

uint64_t strip_error(StripCosts& costs, int32_t a, int32_t b) {
    uint64_t total = 0;
    for (int cell = 0; cell < 6; ++cell) {
        const CostVector* top = sprite_column(costs, cell, 0, a);
        const CostVector* bottom = sprite_column(costs, cell, 1, b);
        CostVector best = top[0] + bottom[0];
        for (int n = 1; n < table_vectors; ++n) best = vmin(best, top[n] + bottom[n]);
        total += static_cast<uint64_t>(lane_min(best));
    }
    return total;
}

void store_strip_choice(Converter& c, StripCosts& costs, int s, int y, int32_t a, int32_t b) {
    for (int cell = 0; cell < 6; ++cell) {
        const int16_t* top = reinterpret_cast<const int16_t*>(sprite_column(costs, cell, 0, a));
        const int16_t* bottom = reinterpret_cast<const int16_t*>(sprite_column(costs, cell, 1, b));
        // The search tries ink 15..-1 and for each paper 15..-1 and keeps
        // the first strictly smaller error.
        int chosen_ink = colour_choices - 1, chosen_paper = colour_choices - 1;
        int best = top[chosen_ink * row_lanes + chosen_paper] + bottom[chosen_ink * row_lanes + chosen_paper];
        for (int i = colour_choices - 1; i >= 0; --i) {
            for (int p = colour_choices - 1; p >= 0; --p) {
                const int e = top[i * row_lanes + p] + bottom[i * row_lanes + p];
                if (e < best) {
                    best = e;
                    chosen_ink = i;
                    chosen_paper = p;
                }
            }
        }
        store_cell_colours(c, 24 + 48 * s + 8 * cell, y, chosen_ink - 1, chosen_paper - 1, a, b);
    }
}

}  // namespace kolvane
