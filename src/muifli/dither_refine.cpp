// Refining the dithered MUIFLI pixel pairs for the eye: every pair is
// visited again and switches to another of its looks when that brings the
// blurred result nearer to the blurred aims, as the difference looks in
// CIELAB (the same model as the NUFLI refinement, over the looks the pair
// rules allow).
#include "core/worker_pool.h"
#include "muifli/dither_looks.h"

namespace kolvane {

namespace {

struct Refiner {
    Converter& c;
    const DitherFrame& frame;
    const MuifliDitherTables& t;
    PairRefiner core;

    void refine_line(int y) {
        DitherTables& r = core.r;
        for (int x = 0; x < picture_width; x += 2) {
            const bool left_in = frame.inside(x, y), right_in = frame.inside(x + 1, y);
            if (!left_in || !right_in) continue;  // pairs at the picture's edge keep their look
            // Nothing near the pair has changed since it was last judged.
            if (r.settled[y][x / 2].load(std::memory_order_relaxed)) continue;
            r.settled[y][x / 2].store(1, std::memory_order_relaxed);
            const PairLooks& looks = looks_at(t, x, y);
            const int p = y * picture_width + x;
            const uint8_t now[2] = {c.muifli.dither_code[p], c.muifli.dither_code[p + 1]};
            Vec4 grad_left, grad_right;
            core.gradients(x, y, grad_left, grad_right);
            // The change of the cost splits into a part of each pixel's
            // new colour and a part of both: the first two are worked out
            // once per colour.
            Vec4 left_delta[max_pixel_colours], right_delta[max_pixel_colours], left_cross[max_pixel_colours];
            float left_part[max_pixel_colours], right_part[max_pixel_colours];
            for (int slot = 0; slot < looks.mix_count[0]; ++slot) {
                left_delta[slot] = t.lanes[looks.mix[0][slot]] - r.value[p];
                left_part[slot] = core.own_change(p, grad_left, left_delta[slot]);
                left_cross[slot] = apply(r.reach_beside[p], left_delta[slot]);
            }
            for (int slot = 0; slot < looks.mix_count[1]; ++slot) {
                right_delta[slot] = t.lanes[looks.mix[1][slot]] - r.value[p + 1];
                right_part[slot] = core.own_change(p + 1, grad_right, right_delta[slot]);
            }
            int chosen = -1;
            float best = 0.0f;
            for (int n = 0; n < looks.count; ++n) {
                const Look& look = looks.look[n];
                if (pair_table[look.pair].first == now[0] && pair_table[look.pair].second == now[1]) continue;
                const int a = look.slot(0), b = look.slot(1);
                const float change = left_part[a] + right_part[b] + 2.0f * dot(right_delta[b], left_cross[a]);
                if (change < best) {
                    best = change;
                    chosen = n;
                }
            }
            if (chosen < 0) continue;
            const Look& look = looks.look[chosen];
            store_pair_codes(c, p, look);
            r.value[p] = t.lanes[look.mix[0]];
            r.value[p + 1] = t.lanes[look.mix[1]];
            core.move(x, y, left_delta[look.slot(0)], right_delta[look.slot(1)]);
        }
    }
};

}  // namespace

void refine_looks(Converter& c, const DitherFrame& frame, DitherTables& tables, const MuifliDitherTables& t, int passes,
                  WorkerPool& workers) {
    Refiner refiner{c, frame, t, {make_blur_kernel(), tables}};
    set_up_dither_error(refiner.core, c, frame, workers);  // judged against the photo
    // Each pass is two stages (even bands, then odd ones), run as waves.
    refine_bands_in_waves(frame, workers, 2 * passes, [&](int, int y) { refiner.refine_line(y); });
}

}  // namespace kolvane
