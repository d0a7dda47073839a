// The refinement's working state: the blurred error of the dithered
// picture and how a change of a pixel pair moves the cost (see
// dither_refine.cpp), shared by the refinement of the pixel pairs and of
// the cells' colours.
#pragma once

#include <algorithm>

#include "nufli/dither_render.h"

namespace kolvane {

constexpr int radius = 3;
constexpr int taps = 2 * radius + 1;
struct Kernel {
    float g[taps];  // one-dimensional Gaussian, sigma 0.8, sums to 1
    // The weights of columns x - 3 .. x + 4 for the pixels x and x + 1.
    float pair_left[taps + 1], pair_right[taps + 1];
    // The overlap of g with itself shifted by t pixels, t = -6..6.
    float overlap[4 * radius + 1];

    float overlap_at(int t) const { return t < -2 * radius || t > 2 * radius ? 0.0f : overlap[t + 2 * radius]; }
};

Kernel make_kernel();

struct Refiner {
    Converter& c;
    const DitherFrame& frame;
    const Kernel k;
    DitherTables& r;
    Vec4 linear[16];

    // G correlated with M e around the pixels (x, y) and (x + 1, y): half
    // the first-order change of the cost per unit change of each pixel's
    // colour. The two windows share a row of weights.
    void gradients(int x, int y, Vec4& left, Vec4& right) const {
        left = right = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
        const int i0 = std::max(0, radius - x), i1 = std::min(taps + 1, picture_width + radius - x);
        for (int dy = std::max(-radius, -y); dy <= std::min(radius, picture_height - 1 - y); ++dy) {
            const Vec4* row = r.weighted + (y + dy) * picture_width + x - radius;
            Vec4 line_left = {0.0f, 0.0f, 0.0f, 0.0f}, line_right = line_left;
            for (int i = i0; i < i1; ++i) {
                line_left += k.pair_left[i] * row[i];
                line_right += k.pair_right[i] * row[i];
            }
            left += k.g[dy + radius] * line_left;
            right += k.g[dy + radius] * line_right;
        }
    }

    // The pixels (x, y) and (x + 1, y) change by the deltas: the blurred
    // error around them too, and the pairs whose judgement that touches
    // must be visited again.
    void move(int x, int y, const Vec4& left, const Vec4& right) {
        const int i0 = std::max(0, radius - x), i1 = std::min(taps + 1, picture_width + radius - x);
        for (int dy = std::max(-radius, -y); dy <= std::min(radius, picture_height - 1 - y); ++dy) {
            const Vec4 row_left = k.g[dy + radius] * left, row_right = k.g[dy + radius] * right;
            const int base = (y + dy) * picture_width + x - radius;
            for (int i = i0; i < i1; ++i) {
                const int q = base + i;
                r.error[q] += k.pair_left[i] * row_left + k.pair_right[i] * row_right;
                r.weighted[q] = apply(r.metric[q], r.error[q]);
            }
        }
        // A pair judges by the error up to three pixels from it, which a
        // change moves up to three pixels further.
        for (int yy = std::max(0, y - 2 * radius); yy <= std::min(picture_height - 1, y + 2 * radius); ++yy)
            for (int pair = std::max(0, x / 2 - radius); pair <= std::min(picture_width / 2 - 1, x / 2 + radius); ++pair)
                r.settled[yy][pair].store(0, std::memory_order_relaxed);
    }

    // Visits the pairs of line y once, left to right.
    void refine_line(int y);

    // Tries other inks and papers for the cell of `column` on the line pair
    // (y, y + 1), y even, with the pixel pairs decided again for them.
    void refine_cell(int column, int y);

    // The colour a source shows; no source shows black, as the result
    // picture draws it.
    static int32_t source_colour(int32_t source, const SourceColours& colours) {
        return source < 0 || colours.colour[source] < 0 ? 0 : colours.colour[source];
    }
};

}  // namespace kolvane
