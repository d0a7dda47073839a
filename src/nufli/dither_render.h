// The NUFLI rendering with --dither: error diffusion through the colours
// each pixel can show, then a refinement of the pixel pairs for the eye.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <queue>
#include <vector>

#include "colour/perceptual.h"
#include "core/worker_pool.h"
#include "nufli/nufli.h"

namespace kolvane {

// R, G, B and a spare lane: one SSE register.
typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 vec(const double v[3]) {
    return Vec4{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), 0.0f};
}
// A symmetric 3 x 3 matrix by its six entries: low = xx, xy, xz, yy and
// high = yz, zz, 0, 0.
struct Symmetric {
    Vec4 low, high;
};

// M v.
inline Vec4 apply(const Symmetric& m, const Vec4& v) {
    const Vec4 first = __builtin_shufflevector(m.low, m.high, 0, 1, 2, 6);
    const Vec4 second = __builtin_shufflevector(m.low, m.high, 1, 3, 4, 6);
    const Vec4 third = __builtin_shufflevector(m.low, m.high, 2, 4, 5, 6);
    return first * v[0] + second * v[1] + third * v[2];
}
inline float dot(const Vec4& a, const Vec4& b) {
    const Vec4 p = a * b;
    return p[0] + p[1] + p[2];
}

// The working tables of the dithered rendering.
struct DitherTables {
    // How far apart two colours look near each pixel's blurred aim: the
    // CIELAB difference linearised there, a 3 x 3 metric M = J^T J from the
    // Jacobian J of CIELAB; 0 outside the area.
    Symmetric metric[pixel_count];
    // The sum over q of G(q - p)^2 M_q: how a change of pixel p alone moves
    // the cost (to second order); and of G(q - p) G(q - p - (1, 0)) M_q,
    // for the pixels p and p + 1 together.
    Symmetric reach[pixel_count];
    Symmetric reach_beside[pixel_count];
    // The eye compares the result with the photo, not with the aims: where
    // the photo lies beyond the palette's reach, each aim is the nearest
    // colour a blend can show for its own pixel, but what is judged is the
    // blurred picture against the blurred photo. The offset is the blurred
    // aim minus the blurred photo, as their CIELAB difference seen through
    // the linearised metric at the aim (J^-1 of the difference); 0 unless
    // set up (and with -p, where the prepared picture is the one aimed at).
    Vec4 offset[pixel_count];
    float lightness[pixel_count];  // CIELAB L of the blurred photo (of the blurred aims without offsets)
    Vec4 value[pixel_count];       // linear light each pixel shows now
    Vec4 error[pixel_count];       // blurred error e
    Vec4 weighted[pixel_count];  // M e
    // 1 when nothing near a pixel pair has changed since it was judged:
    // judging it again would change nothing. Pairs near a band's edge are
    // marked by the bands beside it, which never run at the same time as
    // the band itself.
    std::atomic<uint8_t> settled[picture_height][picture_width / 2];
    // The same for the cells' colours, per line pair and column: set when
    // a cell is judged, cleared near a cell whose colours change.
    std::atomic<uint8_t> cell_settled[picture_height / 2][40];
};

// The 16 colours as the dither sees them, and where the error spreads.
struct DitherFrame {
    // Linear light and CIELAB of the source palette: the aims are in its
    // terms, and the result picture shows the same colour numbers in the
    // destination palette.
    double linear[16][3];
    Lab lab[16];
    float linear_of_byte[256];  // an sRGB channel byte as linear light
    double low[3], high[3];  // the range a carried error may push a colour to
    // The loaded picture, without the FLI bug unless it is converted.
    int x_first, x_end, y_end;

    bool inside(int x, int y) const { return y < y_end && x >= x_first && x < x_end; }
};

DitherFrame dither_frame(const Converter& c);

// The metric of every pixel and its sums (set_up_pixel_metric without
// offsets, then set_up_metric_sums).
void set_up_dither_metric(const Converter& c, const DitherFrame& frame, DitherTables& tables, WorkerPool& workers);
// The metric of every pixel, which the diffusion needs, and with
// photo_offsets the offsets to the blurred photo and its lightness.
void set_up_pixel_metric(const Converter& c, const DitherFrame& frame, DitherTables& tables, bool photo_offsets,
                         WorkerPool& workers);
// Its two parts: the metric (and the lightness of the blurred aims, which
// stay in error), all the diffusion needs; then the blurred photo's
// lightness and the offsets, which may be set up while the diffusion runs.
void set_up_aim_metric(const Converter& c, const DitherFrame& frame, DitherTables& tables, WorkerPool& workers);
void set_up_photo_offsets(const Converter& c, const DitherFrame& frame, DitherTables& tables, WorkerPool& workers);
// The sums of the metric that only the refinement needs; may run while the
// diffusion does (it writes what the diffusion never reads).
void set_up_metric_sums(DitherTables& tables, WorkerPool& workers);

// Error diffusion, judged by the metric: every pixel's source in
// pixel_source.
void diffuse_sources(Converter& c, const DitherFrame& frame, const DitherTables& tables);

// The blur the refinement judges by: a Gaussian of sigma 0.8 pixels,
// three pixels each way.
constexpr int blur_radius = 3;
constexpr int blur_taps = 2 * blur_radius + 1;
struct BlurKernel {
    float g[blur_taps];  // one-dimensional Gaussian, sums to 1
    // The weights of columns x - 3 .. x + 4 for the pixels x and x + 1.
    float pair_left[blur_taps + 1], pair_right[blur_taps + 1];
    // Both as one row of eight lanes per column: pair_left four times,
    // then pair_right four times (for the gradients with AVX).
    alignas(32) float pair_both[blur_taps + 1][8];
    // The overlap of g with itself shifted by t pixels, t = -6..6.
    float overlap[4 * blur_radius + 1];

    float overlap_at(int t) const { return t < -2 * blur_radius || t > 2 * blur_radius ? 0.0f : overlap[t + 2 * blur_radius]; }
};
BlurKernel make_blur_kernel();

// What the refinement of pixel pairs needs whatever the format: the blurred
// error around a pair, the change of the cost a change of the pair brings,
// and the bookkeeping of a change.
struct PairRefiner {
    const BlurKernel k;
    DitherTables& r;

    // Half the first-order change of the cost per unit change of the
    // colours of the pixels (x, y) and (x + 1, y).
    void gradients(int x, int y, Vec4& left, Vec4& right) const;
    // The change of the cost when the pixels p and p + 1 change by dl and
    // dr, from their gradients.
    float change(int p, const Vec4& grad_left, const Vec4& grad_right, const Vec4& dl, const Vec4& dr) const;
    // Its part of pixel p alone (gradient grad, change d): the change is
    // own_change of both pixels + 2 d_right . (reach_beside M) d_left.
    float own_change(int p, const Vec4& grad, const Vec4& d) const { return 2.0f * dot(d, grad) + dot(d, apply(r.reach[p], d)); }
    // The pixels (x, y) and (x + 1, y) have changed by left and right.
    void move(int x, int y, const Vec4& left, const Vec4& right);
    // Its two parts: the blurred error around the pixels, and the pairs
    // whose judgement that touches, which must be visited again.
    void move_error(int x, int y, const Vec4& left, const Vec4& right);
    void unsettle(int x, int y);
};

// The blurred error of the pixels from their values in `value`, against
// the blurred photo where the offsets are set up (else against the blurred
// aims: the offsets are 0).
void set_up_dither_error(PairRefiner& core, const Converter& c, const DitherFrame& frame, WorkerPool& workers);

// One refinement pass over the lines in bands of eight: first the even
// bands side by side, then the odd ones. A change reaches three lines up
// and down and is judged from three lines further, so bands of one kind
// never meet, and the result does not depend on the number of workers.
constexpr int refine_band_lines = 8;
template <class Line>
void over_refine_bands(const DitherFrame& frame, WorkerPool& workers, Line line) {
    constexpr int band_count = picture_height / refine_band_lines;
    for (int kind = 0; kind < 2; ++kind)
        workers.run_batch((band_count - kind + 1) / 2, [&](int task) {
            const int band = 2 * task + kind;
            const int end = (band + 1) * refine_band_lines < frame.y_end ? (band + 1) * refine_band_lines : frame.y_end;
            for (int y = band * refine_band_lines; y < end; ++y) line(y);
        });
}

// A row of such passes (stages: 0 even bands, 1 odd, 2 even, ...) as one
// batch: band b takes stage s as soon as the bands b - 1 and b + 1 have
// finished stage s - 1, since only neighbouring bands meet. The result is
// that of the stages one after the other, but no worker waits for the
// slowest band of a kind. The bands are handed out as they become ready,
// the lowest stage first: handed out in a fixed order, with workers
// waiting in the bands they took, one slow band held up all the others
// behind it. stage(s, y) visits line y in stage s.
template <class Stage>
void refine_bands_in_waves(const DitherFrame& frame, WorkerPool& workers, int stages, Stage stage) {
    constexpr int band_count = picture_height / refine_band_lines;
    struct Band {
        int stage, band;
        bool operator>(const Band& o) const { return stage != o.stage ? stage > o.stage : band > o.band; }
    };
    std::mutex lock;
    std::priority_queue<Band, std::vector<Band>, std::greater<Band>> ready;
    // Per stage and band: the neighbours still to finish the stage before.
    std::vector<int> waiting(static_cast<size_t>(stages * band_count));
    int left = 0;
    for (int s = 0; s < stages; ++s)
        for (int band = s % 2; band < band_count; band += 2) {
            waiting[static_cast<size_t>(s * band_count + band)] = s == 0 ? 0 : (band > 0) + (band + 1 < band_count);
            if (s == 0) ready.push({0, band});
            ++left;
        }
    // The bands ready, and those not finished; workers without a band
    // sleep on `queued`, which a last finished band raises once more.
    std::atomic<int> queued{static_cast<int>(ready.size())};
    std::atomic<int> bands_left{left};

    workers.run_batch(workers.total(), [&](int) {
        for (;;) {
            for (int now; (now = queued.load(std::memory_order_acquire)) == 0;) queued.wait(now, std::memory_order_acquire);
            Band b;
            {
                std::lock_guard<std::mutex> hold(lock);
                if (ready.empty()) {
                    if (bands_left.load(std::memory_order_acquire) == 0) return;
                    continue;
                }
                b = ready.top();
                ready.pop();
                queued.fetch_sub(1, std::memory_order_relaxed);
            }
            const int end = (b.band + 1) * refine_band_lines < frame.y_end ? (b.band + 1) * refine_band_lines : frame.y_end;
            for (int y = b.band * refine_band_lines; y < end; ++y) stage(b.stage, y);
            int woken = 0;
            {
                std::lock_guard<std::mutex> hold(lock);
                for (int neighbour : {b.band - 1, b.band + 1}) {
                    if (b.stage + 1 >= stages || neighbour < 0 || neighbour >= band_count) continue;
                    if (--waiting[static_cast<size_t>((b.stage + 1) * band_count + neighbour)] > 0) continue;
                    ready.push({b.stage + 1, neighbour});
                    ++woken;
                }
                if (bands_left.fetch_sub(1, std::memory_order_acq_rel) == 1) woken = -1;
                if (woken != 0) queued.fetch_add(woken < 0 ? 1 : woken, std::memory_order_release);
            }
            if (woken < 0) {
                queued.notify_all();  // all done: the sleepers end
            } else {
                for (int k = 0; k < woken; ++k) queued.notify_one();
            }
        }
    });
}

// Revisits every pixel pair `passes` times and switches it to another of
// its allowed patterns where that brings the blurred picture nearer to the
// blurred photo; then `cell_steps` times tries other inks and papers for
// the cells of x 24..319, each time followed by `passes` passes.
void refine_dither(Converter& c, const DitherFrame& frame, DitherTables& tables, int passes, int cell_steps,
                   WorkerPool& workers);

}  // namespace kolvane
