// The NUFLI rendering with --dither: error diffusion through the colours
// each pixel can show, then a refinement of the pixel pairs for the eye.
#pragma once

#include <atomic>
#include <cstdint>

#include "colour/perceptual.h"
#include "core/task_graph.h"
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
    // The error blurred along the lines only, between the blur's passes
    // (while the refinement's set-up follows the diffusion).
    Vec4 along[pixel_count];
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

// The metric of every pixel, which the diffusion needs, and with
// photo_offsets the offsets to the blurred photo and its lightness.
void set_up_pixel_metric(const Converter& c, const DitherFrame& frame, DitherTables& tables, bool photo_offsets,
                         WorkerPool& workers);
// The tables' set-up that needs only the dither aims and the photo
// (set_up_aim_metric, set_up_photo_offsets unless `prepare`, and
// set_up_metric_sums), in parts for a batch with other work: per band of
// eight lines the aims blurred along the lines, then along the columns with
// their metric; every page of the tables made present in chunks; the photo
// blurred the same two ways with the offsets, and the metric's sums. A
// part waits only for lower ones (the bands beside, and its own band's
// steps before).
//
// With `search`, part 0 is the error diffusion (diffuse_sources), which
// follows the colour search down the picture: that is for when nothing
// after the search changes the colours (not with --flibug). It takes the
// aims' steps it needs on itself where no other worker has taken them yet.
constexpr int dither_table_chunks = 8;
constexpr int dither_table_bands = picture_height / 8;
struct SearchProgress;
struct DitherTableParts {
    bool prepare = false;  // -p: no offsets
    const SearchProgress* search = nullptr;
    std::atomic<int> taken[2][dither_table_bands];  // the aims' steps some worker has taken
    std::atomic<int> done[5][dither_table_bands];   // the steps each band has finished
};
constexpr int dither_table_parts = 1 + dither_table_chunks + 5 * dither_table_bands;
void run_dither_table_part(Converter& c, const DitherFrame& frame, DitherTables& tables, DitherTableParts& parts,
                           int n);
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
// With hooks, hooks->before(context, y) before each line y (when set) and
// hooks->after(context, y) after it.
struct DiffusionHooks {
    void (*before)(void* context, int y);
    void (*after)(void* context, int y);
    void* context;
};
void diffuse_sources(Converter& c, const DitherFrame& frame, const DitherTables& tables,
                     const DiffusionHooks* hooks = nullptr);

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

// The refinement works on the lines in bands of eight. A change reaches
// three lines up and down and is judged from three lines further, so bands
// of one kind (even or odd) never meet, and the result does not depend on
// the number of workers.
constexpr int refine_band_lines = 8;

// A row of passes over the bands (stages: 0 even bands, 1 odd, 2 even,
// ...) as one graph of work: band b takes stage s as soon as the bands
// b - 1 and b + 1 have finished stage s - 1, since only neighbouring bands
// meet. The
// result is that of the stages one after the other, but no worker waits
// for the slowest band of a kind. The items of the stages, from `first`
// on: band b's stage s is item first + s * band_count + b (the other kind's
// items of a stage are there too and do nothing). Stage 0 waits for
// nothing else.
constexpr int refine_band_count = picture_height / refine_band_lines;
inline int refine_stage_item(int first, int stage, int band) { return first + stage * refine_band_count + band; }
inline int add_refine_stages(TaskGraph& g, int stages, int rank) {
    const int first = static_cast<int>(g.waiting.size());
    for (int s = 0; s < stages; ++s)
        for (int band = 0; band < refine_band_count; ++band) {
            const int item = add_item(g, rank + s);
            if (s == 0) continue;
            for (int neighbour : {band - 1, band + 1})
                if (neighbour >= 0 && neighbour < refine_band_count)
                    add_follower(g, refine_stage_item(first, s - 1, neighbour), item);
        }
    return first;
}

// Stage s of band b, as such an item: stage(s, y) visits line y.
template <class Stage>
void run_refine_stage(const DitherFrame& frame, int stage_number, int band, Stage& stage) {
    if (band % 2 != stage_number % 2) return;
    const int end = (band + 1) * refine_band_lines < frame.y_end ? (band + 1) * refine_band_lines : frame.y_end;
    for (int y = band * refine_band_lines; y < end; ++y) stage(stage_number, y);
}

// The stages alone.
template <class Stage>
void refine_bands_in_waves(const DitherFrame& frame, WorkerPool& workers, int stages, Stage stage) {
    TaskGraph g;
    const int first = add_refine_stages(g, stages, 0);
    run_task_graph(workers, g, [&](int item) {
        const int n = item - first;
        run_refine_stage(frame, n / refine_band_count, n % refine_band_count, stage);
    });
}

// The error diffusion (diffuse_sources), then revisits every pixel pair
// `passes` times and switches it to another of its allowed patterns where
// that brings the blurred picture nearer to the blurred photo; then
// `cell_steps` times tries other inks and papers for the cells of x
// 24..319, each time followed by `passes` passes; then draws and packs the
// lines. The refinement of the top bands starts while the diffusion is
// still further down. Needs the metric, the offsets and the metric's sums.
// With `diffused`, the diffusion has run already.
void diffuse_and_refine(Converter& c, const DitherFrame& frame, DitherTables& tables, int passes, int cell_steps,
                        WorkerPool& workers, bool diffused = false);

}  // namespace kolvane
