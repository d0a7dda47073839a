// Refining the dithered pixels for the eye. Error diffusion decides each
// pixel once, looking only ahead; but the eye merges neighbouring pixels,
// so what matters is the picture slightly blurred. Here every pixel pair is
// visited again and switches to another of its allowed patterns when that
// brings the blurred result nearer to the blurred photo, as the difference
// looks in CIELAB (a search in the manner of direct binary search); then
// the cells' colours get the same treatment (dither_cells.cpp).
//
// The blur is a Gaussian of sigma 0.8 pixels in linear light. How far apart
// two colours look is measured, near each pixel's blurred aim, by the
// CIELAB difference linearised there: a 3 x 3 metric M = J^T J from the
// Jacobian J of CIELAB at that colour. The cost is the sum over pixels q of
// e_q^T M_q e_q, e_q being the blurred error at q (against the blurred aims,
// plus with NUFLI the offset to the blurred photo). A pair change moves e in
// a 7 x 7 window around each of its pixels, so its effect on the cost is
// worked out exactly from the windows and two precomputed sums of M.
//
// The passes go over bands of eight lines: first the even bands, then the
// odd ones. A change reaches three lines up and down and is judged from
// three lines further, so bands of one kind never meet and are refined side
// by side; the result does not depend on the number of workers.
#include <algorithm>
#include <atomic>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/worker_pool.h"
#include "core/zeroed_memory.h"
#include "nufli/dither_refiner.h"

namespace kolvane {

namespace {

constexpr int radius = blur_radius;
constexpr int taps = blur_taps;
using Kernel = BlurKernel;

// exp(-i^2 / (2 * 0.8^2)) for i = 0..3, written out: a library's exp may
// differ in the last bit from one system to another, the output must not.
constexpr double gaussian_tail[radius + 1] = {1.0, 0.4578333617716143, 0.043936933623407434, 0.0008838263069350515};

}  // namespace

Kernel make_blur_kernel() {
    Kernel k;
    double g[taps], sum = 0.0;
    for (int i = -radius; i <= radius; ++i) sum += g[i + radius] = gaussian_tail[i < 0 ? -i : i];
    for (int i = 0; i < taps; ++i) {
        g[i] /= sum;
        k.g[i] = static_cast<float>(g[i]);
    }
    for (int i = 0; i <= taps; ++i) {
        k.pair_left[i] = i < taps ? k.g[i] : 0.0f;
        k.pair_right[i] = i > 0 ? k.g[i - 1] : 0.0f;
        for (int lane = 0; lane < 4; ++lane) {
            k.pair_both[i][lane] = k.pair_left[i];
            k.pair_both[i][lane + 4] = k.pair_right[i];
        }
    }
    for (int t = -2 * radius; t <= 2 * radius; ++t) {
        float sum_of_products = 0.0f;
        for (int i = std::max(0, -t); i < std::min(taps, taps - t); ++i) sum_of_products += k.g[i] * k.g[i + t];
        k.overlap[t + 2 * radius] = sum_of_products;
    }
    return k;
}

namespace {

// Linear sRGB to X/Xn, Y/Yn, Z/Zn (D65), as CIELAB starts from it.
constexpr double xyz_rows[3][3] = {
    {0.4124564 / 0.95047, 0.3575761 / 0.95047, 0.1804375 / 0.95047},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339 / 1.08883, 0.1191920 / 1.08883, 0.9503041 / 1.08883},
};

// CIELAB's f of X/Xn, Y/Yn and Z/Zn for a linear-light colour.
Vec4 lab_f_values(const Vec4& v) {
    Vec4 f = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        f[i] = static_cast<float>(lab_f(xyz_rows[i][0] * v[0] + xyz_rows[i][1] * v[1] + xyz_rows[i][2] * v[2]));
    return f;
}

// df/dt at each of those values: f is a cube root above 6/29 and a
// straight line below, meeting there with the same slope.
void lab_slopes(const Vec4& f, double slope[3]) {
    constexpr double kappa = 24389.0 / 27.0;
    for (int i = 0; i < 3; ++i) slope[i] = f[i] > 6.0 / 29.0 ? 1.0 / (3.0 * f[i] * f[i]) : kappa / 116.0;
}

// The CIELAB metric M = J^T J, J being the Jacobian of CIELAB (how L, a
// and b move with R, G and B) at the colour of those slopes.
Symmetric lab_metric(const double slope[3]) {
    // L = 116 fy - 16, a = 500 (fx - fy), b = 200 (fy - fz).
    constexpr double lab[3][3] = {{0.0, 116.0, 0.0}, {500.0, -500.0, 0.0}, {0.0, 200.0, -200.0}};
    double j[3][3];
    for (int r = 0; r < 3; ++r)
        for (int ch = 0; ch < 3; ++ch) {
            double s = 0.0;
            for (int i = 0; i < 3; ++i) s += lab[r][i] * slope[i] * xyz_rows[i][ch];
            j[r][ch] = s;
        }
    auto entry = [&](int a, int b) {
        double sum = 0.0;
        for (int r = 0; r < 3; ++r) sum += j[r][a] * j[r][b];
        return static_cast<float>(sum);
    };
    return {Vec4{entry(0, 0), entry(0, 1), entry(0, 2), entry(1, 1)}, Vec4{entry(1, 2), entry(2, 2), 0.0f, 0.0f}};
}

// The inverse of xyz_rows, worked out once.
struct Inverse3 {
    double m[3][3];
};
Inverse3 invert_xyz_rows() {
    const auto& a = xyz_rows;
    Inverse3 r;
    const double c[3][3] = {
        {a[1][1] * a[2][2] - a[1][2] * a[2][1], a[0][2] * a[2][1] - a[0][1] * a[2][2], a[0][1] * a[1][2] - a[0][2] * a[1][1]},
        {a[1][2] * a[2][0] - a[1][0] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0], a[0][2] * a[1][0] - a[0][0] * a[1][2]},
        {a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1], a[0][0] * a[1][1] - a[0][1] * a[1][0]},
    };
    const double det = a[0][0] * c[0][0] + a[0][1] * c[1][0] + a[0][2] * c[2][0];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) r.m[i][k] = c[i][k] / det;
    return r;
}

// J^-1 d: the linear-light step that moves CIELAB by d, near the colour
// of those slopes (all positive, so J is never singular).
Vec4 lab_step(const Inverse3& to_linear, const double slope[3], const double d[3]) {
    const double dfy = d[0] / 116.0, dfx = d[1] / 500.0 + dfy, dfz = dfy - d[2] / 200.0;
    const double dt[3] = {dfx / slope[0], dfy / slope[1], dfz / slope[2]};
    Vec4 step = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int ch = 0; ch < 3; ++ch)
        step[ch] = static_cast<float>(to_linear.m[ch][0] * dt[0] + to_linear.m[ch][1] * dt[1] + to_linear.m[ch][2] * dt[2]);
    return step;
}

// Weights of a separable filter over offsets first..first + count - 1.
struct Taps {
    float w[taps + 1];
    int first, count;
};

// One direction of a separable filter over a field of vectors, `stride`
// of them per pixel, the n-th of them into a field of one per pixel
// (`down` filters along the columns, else along the lines); outside the
// frame the field is 0. The lines first..end - 1 of the output, or all.
void filter_lines(const Taps& t, bool down, const Vec4* in, int in_stride, Vec4* out, int out_stride, int first,
                  int end) {
    const int step = down ? picture_width : 1;
    for (int y = first; y < end; ++y)
        for (int x = 0; x < picture_width; ++x) {
            const int at = down ? y : x, size = down ? picture_height : picture_width;
            const int i0 = std::max(0, -(at + t.first)), i1 = std::min(t.count, size - (at + t.first));
            const Vec4* from = in + (y * picture_width + x + t.first * step) * in_stride;
            Vec4 s = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int i = i0; i < i1; ++i) s += t.w[i] * from[i * step * in_stride];
            out[(y * picture_width + x) * out_stride] = s;
        }
}

void filter_pass(WorkerPool& workers, const Taps& t, bool down, const Vec4* in, int in_stride, Vec4* out,
                 int out_stride) {
    run_over_lines(workers, [&](int first, int end) { filter_lines(t, down, in, in_stride, out, out_stride, first, end); });
}

Taps gaussian(const Kernel& k) {
    Taps t{{}, -radius, taps};
    for (int i = 0; i < taps; ++i) t.w[i] = k.g[i];
    return t;
}

// The Gaussian times itself shifted by `shift` pixels.
Taps gaussian_product(const Kernel& k, int shift) {
    Taps t{{}, -radius + shift, taps - shift};
    for (int i = 0; i < t.count; ++i) t.w[i] = k.g[i + shift] * k.g[i];
    return t;
}

// The Gaussian blur of a field of colours (`out` may be `in`).
void blur(WorkerPool& workers, const Kernel& k, const Vec4* in, Vec4* out, Vec4* scratch) {
    filter_pass(workers, gaussian(k), false, in, 1, scratch, 1);
    filter_pass(workers, gaussian(k), true, scratch, 1, out, 1);
}

}  // namespace

// G correlated with M e around the pixels (x, y) and (x + 1, y): half
// the first-order change of the cost per unit change of each pixel's
// colour. The two windows share a row of weights.
#if defined(__x86_64__) || defined(__i386__)
namespace {

// The same sums with both windows in one eight-lane register: lane by lane
// the same operations in the same order (no fused multiply-add), so the
// same results.
__attribute__((target("avx"))) inline __m256 add_column(__m256 line, const float* weights, const Vec4& pixel) {
    const __m256 both = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&pixel));
    return _mm256_add_ps(line, _mm256_mul_ps(_mm256_load_ps(weights), both));
}

__attribute__((target("avx"))) void gradients_avx(const BlurKernel& k, const Vec4* weighted, int x, int y, Vec4& left,
                                                  Vec4& right) {
    __m256 both = _mm256_setzero_ps();
    const int i0 = std::max(0, radius - x), i1 = std::min(taps + 1, picture_width + radius - x);
    for (int dy = std::max(-radius, -y); dy <= std::min(radius, picture_height - 1 - y); ++dy) {
        const Vec4* row = weighted + (y + dy) * picture_width + x - radius;
        __m256 line = _mm256_setzero_ps();
        // Away from the picture's sides all eight columns (a fixed count,
        // unrolled).
        if (i0 == 0 && i1 == taps + 1) {
            for (int i = 0; i < taps + 1; ++i) line = add_column(line, k.pair_both[i], row[i]);
        } else {
            for (int i = i0; i < i1; ++i) line = add_column(line, k.pair_both[i], row[i]);
        }
        both = _mm256_add_ps(both, _mm256_mul_ps(_mm256_set1_ps(k.g[dy + radius]), line));
    }
    _mm_storeu_ps(&left[0], _mm256_castps256_ps128(both));
    _mm_storeu_ps(&right[0], _mm256_extractf128_ps(both, 1));
}

}  // namespace
#endif

void PairRefiner::gradients(int x, int y, Vec4& left, Vec4& right) const {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) return gradients_avx(k, r.weighted, x, y, left, right);
#endif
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

float PairRefiner::change(int p, const Vec4& grad_left, const Vec4& grad_right, const Vec4& dl, const Vec4& dr) const {
    const Symmetric &own_left = r.reach[p], &own_right = r.reach[p + 1], &both = r.reach_beside[p];
    return 2.0f * (dot(dl, grad_left) + dot(dr, grad_right)) + dot(dl, apply(own_left, dl)) +
           dot(dr, apply(own_right, dr)) + 2.0f * dot(dr, apply(both, dl));
}

// The pixels (x, y) and (x + 1, y) change by the deltas: the blurred
// error around them too, and the pairs whose judgement that touches
// must be visited again.
void PairRefiner::move(int x, int y, const Vec4& left, const Vec4& right) {
    move_error(x, y, left, right);
    unsettle(x, y);
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

typedef float Vec8 __attribute__((vector_size(32)));

// The same for two pixels side by side in eight lanes: lane by lane the
// same operations in the same order, so the same results.
__attribute__((target("avx"))) void move_error_avx(const BlurKernel& k, DitherTables& r, int x, int y,
                                                   const Vec4& left, const Vec4& right) {
    const int i0 = std::max(0, radius - x), i1 = std::min(taps + 1, picture_width + radius - x);
    for (int dy = std::max(-radius, -y); dy <= std::min(radius, picture_height - 1 - y); ++dy) {
        const Vec4 row_left = k.g[dy + radius] * left, row_right = k.g[dy + radius] * right;
        const int base = (y + dy) * picture_width + x - radius;
        if (i0 > 0 || i1 < taps + 1) {
            for (int i = i0; i < i1; ++i) {
                const int q = base + i;
                r.error[q] += k.pair_left[i] * row_left + k.pair_right[i] * row_right;
                r.weighted[q] = apply(r.metric[q], r.error[q]);
            }
            continue;
        }
        const Vec8 both_left = __builtin_shufflevector(row_left, row_left, 0, 1, 2, 3, 0, 1, 2, 3);
        const Vec8 both_right = __builtin_shufflevector(row_right, row_right, 0, 1, 2, 3, 0, 1, 2, 3);
        for (int i = 0; i < taps + 1; i += 2) {
            const int q = base + i;
            const Vec8 weight_left = {k.pair_left[i],     k.pair_left[i],     k.pair_left[i],     k.pair_left[i],
                                      k.pair_left[i + 1], k.pair_left[i + 1], k.pair_left[i + 1], k.pair_left[i + 1]};
            const Vec8 weight_right = {k.pair_right[i],     k.pair_right[i],     k.pair_right[i],
                                       k.pair_right[i],     k.pair_right[i + 1], k.pair_right[i + 1],
                                       k.pair_right[i + 1], k.pair_right[i + 1]};
            Vec8 e;
            __builtin_memcpy(&e, r.error + q, sizeof e);
            e += weight_left * both_left + weight_right * both_right;
            __builtin_memcpy(r.error + q, &e, sizeof e);
            // M e for both: the metrics' columns as apply forms them.
            Vec8 m0, m1;
            __builtin_memcpy(&m0, r.metric + q, sizeof m0);
            __builtin_memcpy(&m1, r.metric + q + 1, sizeof m1);
            const Vec8 low = __builtin_shufflevector(m0, m1, 0, 1, 2, 3, 8, 9, 10, 11);
            const Vec8 high = __builtin_shufflevector(m0, m1, 4, 5, 6, 7, 12, 13, 14, 15);
            const Vec8 first = __builtin_shufflevector(low, high, 0, 1, 2, 10, 4, 5, 6, 14);
            const Vec8 second = __builtin_shufflevector(low, high, 1, 3, 8, 10, 5, 7, 12, 14);
            const Vec8 third = __builtin_shufflevector(low, high, 2, 8, 9, 10, 6, 12, 13, 14);
            const Vec8 w = first * __builtin_shufflevector(e, e, 0, 0, 0, 0, 4, 4, 4, 4) +
                           second * __builtin_shufflevector(e, e, 1, 1, 1, 1, 5, 5, 5, 5) +
                           third * __builtin_shufflevector(e, e, 2, 2, 2, 2, 6, 6, 6, 6);
            __builtin_memcpy(r.weighted + q, &w, sizeof w);
        }
    }
}

}  // namespace
#endif

void PairRefiner::move_error(int x, int y, const Vec4& left, const Vec4& right) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) return move_error_avx(k, r, x, y, left, right);
#endif
    const int i0 = std::max(0, radius - x), i1 = std::min(taps + 1, picture_width + radius - x);
    for (int dy = std::max(-radius, -y); dy <= std::min(radius, picture_height - 1 - y); ++dy) {
        const Vec4 row_left = k.g[dy + radius] * left, row_right = k.g[dy + radius] * right;
        const int base = (y + dy) * picture_width + x - radius;
        auto move_pixel = [&](int i) {
            const int q = base + i;
            r.error[q] += k.pair_left[i] * row_left + k.pair_right[i] * row_right;
            r.weighted[q] = apply(r.metric[q], r.error[q]);
        };
        // Away from the picture's sides all eight columns (unrolled).
        if (i0 == 0 && i1 == taps + 1) {
            for (int i = 0; i < taps + 1; ++i) move_pixel(i);
        } else {
            for (int i = i0; i < i1; ++i) move_pixel(i);
        }
    }
}

void PairRefiner::unsettle(int x, int y) {
    // A pair judges by the error up to three pixels from it, which a
    // change moves up to three pixels further.
    for (int yy = std::max(0, y - 2 * radius); yy <= std::min(picture_height - 1, y + 2 * radius); ++yy)
        for (int pair = std::max(0, x / 2 - radius); pair <= std::min(picture_width / 2 - 1, x / 2 + radius); ++pair)
            r.settled[yy][pair].store(0, std::memory_order_relaxed);
}

// Visits the pairs of line y once, left to right.
inline __attribute__((always_inline)) void Refiner::refine_line_here(int y) {
    DitherTables& r = core.r;
    for (int column = 0; column < 40; ++column) {
        const SourceColours colours = final_colours(c, y, column);
        const bool bug_area = column < 3;
        int pattern_count;
        const Pattern* patterns = pair_patterns(bug_area, pattern_count);
        bool used[10] = {};
        for (int n = 0; n < pattern_count; ++n) used[patterns[n].left] = used[patterns[n].right] = true;
        for (int x = column * 8; x < column * 8 + 8; x += 2) {
            const bool left_in = frame.inside(x, y), right_in = frame.inside(x + 1, y);
            if (!left_in && !right_in) continue;
            // Nothing near the pair has changed since it was last judged.
            if (r.settled[y][x / 2].load(std::memory_order_relaxed)) continue;
            r.settled[y][x / 2].store(1, std::memory_order_relaxed);
            const int p = y * picture_width + x;
            const int32_t now_left = source_colour(c.nufli.pixel_source[p], colours);
            const int32_t now_right = source_colour(c.nufli.pixel_source[p + 1], colours);
            Vec4 grad_left, grad_right;
            core.gradients(x, y, grad_left, grad_right);
            // The terms of PairRefiner::change that depend on one pixel's
            // source only, once per source: the sum is formed as there.
            const Symmetric &own_left = r.reach[p], &own_right = r.reach[p + 1], &both = r.reach_beside[p];
            Vec4 d_left[10], d_right[10], coupled[10];
            float grad_term_left[10], grad_term_right[10], own_term_left[10], own_term_right[10];
            for (int src = 0; src < 10; ++src) {
                const int32_t k = colours.colour[src];
                if (!used[src] || k < 0) continue;
                d_left[src] = linear[k] - r.value[p];
                d_right[src] = linear[k] - r.value[p + 1];
                grad_term_left[src] = dot(d_left[src], grad_left);
                grad_term_right[src] = dot(d_right[src], grad_right);
                own_term_left[src] = dot(d_left[src], apply(own_left, d_left[src]));
                own_term_right[src] = dot(d_right[src], apply(own_right, d_right[src]));
                coupled[src] = apply(both, d_left[src]);
            }
            int chosen = -1;
            float best = 0.0f;
            Vec4 best_left = {}, best_right = {};
            for (int n = 0; n < pattern_count; ++n) {
                const int32_t a = patterns[n].left, b = patterns[n].right;
                const int32_t ka = colours.colour[a], kb = colours.colour[b];
                if (ka < 0 || kb < 0) continue;
                if (ka == kb && a != b) continue;
                if (ka == now_left && kb == now_right) continue;
                // A pixel outside the picture keeps its colour.
                if ((!left_in && ka != now_left) || (!right_in && kb != now_right)) continue;
                const float change = 2.0f * (grad_term_left[a] + grad_term_right[b]) + own_term_left[a] +
                                     own_term_right[b] + 2.0f * dot(d_right[b], coupled[a]);
                if (change < best) {
                    best = change;
                    chosen = n;
                    best_left = d_left[a];
                    best_right = d_right[b];
                }
            }
            if (chosen < 0) continue;
            const int32_t a = patterns[chosen].left, b = patterns[chosen].right;
            c.nufli.pixel_source[p] = normalise_source(a, colours, bug_area);
            c.nufli.pixel_source[p + 1] = normalise_source(b, colours, bug_area);
            r.value[p] = linear[colours.colour[a]];
            r.value[p + 1] = linear[colours.colour[b]];
            core.move(x, y, best_left, best_right);
        }
    }
}

// The same code compiled for AVX too (three-operand instructions, no fused
// multiply-add: the same results).
#if defined(__x86_64__) || defined(__i386__)
namespace {
__attribute__((target("avx"))) void refine_line_avx(Refiner& refiner, int y) { refiner.refine_line_here(y); }
}  // namespace
#endif

void Refiner::refine_line(int y) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) return refine_line_avx(*this, y);
#endif
    refine_line_here(y);
}

namespace {

// The error of the lines first..end - 1 before the blur (value less aim
// inside the area, else 0), and blurred along the lines into `along`.
void dither_error_lines(PairRefiner& core, const Converter& c, const DitherFrame& frame, Vec4* along, int first,
                        int end) {
    DitherTables& r = core.r;
    for (int y = first; y < end; ++y)
        for (int x = 0; x < picture_width; ++x) {
            const int p = y * picture_width + x;
            r.error[p] = frame.inside(x, y) ? r.value[p] - vec(c.pictures.dither_aim[p]) : Vec4{};
        }
    filter_lines(gaussian(core.k), false, r.error, 1, along, 1, first, end);
}

// Then blurred along the columns (from the lines within three of these),
// with the offsets to the photo, and M e.
void blur_dither_error_down(PairRefiner& core, const Vec4* along, int first, int end) {
    DitherTables& r = core.r;
    filter_lines(gaussian(core.k), true, along, 1, r.error, 1, first, end);
}
void weigh_dither_error(DitherTables& r, int first, int end) {
    for (int i = first * picture_width; i < end * picture_width; ++i) {
        r.error[i] += r.offset[i];
        r.weighted[i] = apply(r.metric[i], r.error[i]);
    }
}

}  // namespace

void set_up_dither_error(PairRefiner& core, const Converter& c, const DitherFrame& frame, WorkerPool& workers) {
    DitherTables& r = core.r;
    // Along the lines into `weighted`, which holds M e only at the end.
    run_over_lines(workers, [&](int first, int end) { dither_error_lines(core, c, frame, r.weighted, first, end); });
    run_over_lines(workers, [&](int first, int end) { blur_dither_error_down(core, r.weighted, first, end); });
    run_over_lines(workers, [&](int first, int end) { weigh_dither_error(r, first, end); });
}

namespace {

// The metric and lightness of the lines first..end - 1 from the blurred
// aims in error.
void aim_metric_lines(const DitherFrame& frame, DitherTables& r, int first, int end) {
    for (int y = first; y < end; ++y)
        for (int x = 0; x < picture_width; ++x) {
            const int p = y * picture_width + x;
            r.metric[p] = Symmetric{};
            if (!frame.inside(x, y)) continue;
            const Vec4 aim_f = lab_f_values(r.error[p]);
            double slope[3];
            lab_slopes(aim_f, slope);
            r.metric[p] = lab_metric(slope);
            r.lightness[p] = 116.0f * aim_f[1] - 16.0f;
        }
}

}  // namespace

void set_up_aim_metric(const Converter& c, const DitherFrame& frame, DitherTables& r, WorkerPool& workers) {
    // The blurred aims in error.
    run_over_lines(workers, [&](int first, int end) {
        for (int i = first * picture_width; i < end * picture_width; ++i) r.error[i] = vec(c.pictures.dither_aim[i]);
    });
    const Kernel k = make_blur_kernel();
    blur(workers, k, r.error, r.error, r.weighted);
    run_over_lines(workers, [&](int first, int end) { aim_metric_lines(frame, r, first, end); });
}

namespace {

// The photo in linear light in value, for the lines first..end - 1.
void photo_lines(const Converter& c, const DitherFrame& frame, DitherTables& r, int first, int end) {
    const uint8_t* photo = c.pictures.source_picture.bytes;
    for (int i = first * picture_width; i < end * picture_width; ++i)
        for (int ch = 0; ch < 3; ++ch) r.value[i][ch] = frame.linear_of_byte[photo[3 * i + ch]];
}

// The offsets and the photo's lightness of those lines, from the blurred
// photo in value and the blurred aims in error.
void photo_offset_lines(const DitherFrame& frame, DitherTables& r, int first, int end) {
    const Inverse3 to_linear = invert_xyz_rows();
    for (int y = first; y < end; ++y)
        for (int x = 0; x < picture_width; ++x) {
            const int p = y * picture_width + x;
            if (!frame.inside(x, y)) continue;
            // The aim's values again, as set_up_aim_metric had them.
            const Vec4 aim_f = lab_f_values(r.error[p]);
            double slope[3];
            lab_slopes(aim_f, slope);
            const Vec4 photo_f = lab_f_values(r.value[p]);
            r.lightness[p] = 116.0f * photo_f[1] - 16.0f;
            // The differences of L, a and b.
            const double aim_minus_photo[3] = {116.0 * (aim_f[1] - photo_f[1]),
                                               500.0 * ((aim_f[0] - aim_f[1]) - (photo_f[0] - photo_f[1])),
                                               200.0 * ((aim_f[1] - aim_f[2]) - (photo_f[1] - photo_f[2]))};
            r.offset[p] = lab_step(to_linear, slope, aim_minus_photo);
        }
}

// What a change of one pixel, or of two side by side, does to the cost
// through every pixel its blur reaches: sums of M weighted by the products
// of the Gaussians around them, for the lines first..end - 1 (from the
// metric within three lines of them). Both share the filter along the
// columns, into error.
template <class Filter>
void metric_sums(const Kernel& k, DitherTables& r, Filter filter) {
    for (int n = 0; n < 2; ++n) {
        auto half = [&](Symmetric* m) { return (n == 0 ? &m->low : &m->high); };
        filter(gaussian_product(k, 0), true, half(r.metric), 2, r.error, 1);
        filter(gaussian_product(k, 0), false, r.error, 1, half(r.reach), 2);
        filter(gaussian_product(k, 1), false, r.error, 1, half(r.reach_beside), 2);
    }
}
void metric_sum_lines(const Kernel& k, DitherTables& r, int first, int end) {
    metric_sums(k, r, [&](const Taps& t, bool down, const Vec4* in, int in_stride, Vec4* out, int out_stride) {
        filter_lines(t, down, in, in_stride, out, out_stride, first, end);
    });
}

}  // namespace

namespace {

// Step 0 or 1 of a band (the aims' blurs and metric), unless another
// worker has taken it already; true once it is done (by whoever took it,
// when `wait`).
bool take_aim_step(const Converter& c, const DitherFrame& frame, DitherTables& r, DitherTableParts& parts, int step,
                   int band, bool wait) {
    constexpr int bands = dither_table_bands;
    if (parts.taken[step][band].exchange(1, std::memory_order_acq_rel) == 0) {
        const int first = band * refine_band_lines, end = first + refine_band_lines;
        const Kernel k = make_blur_kernel();
        if (step == 0) {
            // The aims, blurred along the lines.
            for (int i = first * picture_width; i < end * picture_width; ++i) r.error[i] = vec(c.pictures.dither_aim[i]);
            filter_lines(gaussian(k), false, r.error, 1, r.along, 1, first, end);
        } else {
            // Along the columns, and their metric.
            for (int b = std::max(0, band - 1); b <= std::min(bands - 1, band + 1); ++b)
                take_aim_step(c, frame, r, parts, 0, b, true);
            filter_lines(gaussian(k), true, r.along, 1, r.error, 1, first, end);
            aim_metric_lines(frame, r, first, end);
        }
        parts.done[step][band].store(1, std::memory_order_release);
        return true;
    }
    if (wait) wait_until_at_least(parts.done[step][band], 1);
    return wait;
}

}  // namespace

void run_dither_table_part(Converter& c, const DitherFrame& frame, DitherTables& r, DitherTableParts& parts,
                           int n) {
    constexpr int bands = dither_table_bands;
    static_assert(bands * refine_band_lines == picture_height);
    // In this order: the diffusion, which should start at once; the aims'
    // two blurs and metric (which the diffusion takes on itself where it
    // finds them not yet taken); the pages; the photo's blurs with the
    // offsets, and the metric's sums.
    if (n == 0) {
        if (!parts.search) return;
        // Line y once the search has its line pair and the metric is there.
        struct Context {
            const Converter& c;
            const DitherFrame& frame;
            DitherTables& r;
            DitherTableParts& parts;
        } context{c, frame, r, parts};
        const DiffusionHooks hooks{[](void* pointer, int y) {
                                       Context& x = *static_cast<Context*>(pointer);
                                       wait_for_search(*x.parts.search, y / 2);
                                       take_aim_step(x.c, x.frame, x.r, x.parts, 1, y / refine_band_lines, true);
                                   },
                                   [](void*, int) {}, &context};
        diffuse_sources(c, frame, r, &hooks);
        return;
    }
    --n;
    if (n < 2 * bands) {
        take_aim_step(c, frame, r, parts, n / bands, n % bands, false);
        return;
    }
    n -= 2 * bands;
    if (n < dither_table_chunks) {
        const size_t chunk = (sizeof r + dither_table_chunks - 1) / dither_table_chunks;
        const size_t at = chunk * static_cast<size_t>(n);
        if (at < sizeof r) populate_pages(reinterpret_cast<char*>(&r) + at, std::min(chunk, sizeof r - at));
        return;
    }
    n -= dither_table_chunks;
    const int step = 2 + n / bands, band = n % bands, first = band * refine_band_lines, end = first + refine_band_lines;
    auto after = [&](int earlier, int from, int to) {
        for (int b = std::max(0, from); b <= std::min(bands - 1, to); ++b) wait_until_at_least(parts.done[earlier][b], 1);
    };
    const Kernel k = make_blur_kernel();
    switch (step) {
        case 2:  // the photo, blurred along the lines (in value, then weighted)
            if (parts.prepare) break;
            photo_lines(c, frame, r, first, end);
            filter_lines(gaussian(k), false, r.value, 1, r.weighted, 1, first, end);
            break;
        case 3:  // along the columns, and the offsets
            if (parts.prepare) break;
            after(2, band - 1, band + 1);
            after(1, band, band);
            filter_lines(gaussian(k), true, r.weighted, 1, r.value, 1, first, end);
            photo_offset_lines(frame, r, first, end);
            break;
        default:  // the metric's sums, through error, which the offsets have read
            after(1, band - 1, band + 1);
            after(3, band, band);
            metric_sum_lines(k, r, first, end);
            break;
    }
    parts.done[step][band].store(1, std::memory_order_release);
}

void set_up_photo_offsets(const Converter& c, const DitherFrame& frame, DitherTables& r, WorkerPool& workers) {
    // The blurred photo in value.
    run_over_lines(workers, [&](int first, int end) { photo_lines(c, frame, r, first, end); });
    blur(workers, make_blur_kernel(), r.value, r.value, r.weighted);
    run_over_lines(workers, [&](int first, int end) { photo_offset_lines(frame, r, first, end); });
}

void set_up_pixel_metric(const Converter& c, const DitherFrame& frame, DitherTables& r, bool photo_offsets,
                         WorkerPool& workers) {
    set_up_aim_metric(c, frame, r, workers);
    if (photo_offsets) set_up_photo_offsets(c, frame, r, workers);
}

void set_up_metric_sums(DitherTables& r, WorkerPool& workers) {
    metric_sums(make_blur_kernel(), r, [&](const Taps& t, bool down, const Vec4* in, int in_stride, Vec4* out,
                                           int out_stride) { filter_pass(workers, t, down, in, in_stride, out, out_stride); });
}

void diffuse_and_refine(Converter& c, const DitherFrame& frame, DitherTables& tables, int passes, int cell_steps,
                        WorkerPool& workers, bool diffused) {
    Refiner refiner{c, frame, {make_blur_kernel(), tables}, {}};
    for (int k = 0; k < 16; ++k) refiner.linear[k] = vec(frame.linear[k]);
    // The pair passes, then the cells' colours, each time followed by the
    // pairs around the cells that changed (the others are settled): two
    // stages (even and odd bands) each.
    const int stages_per_step = 2 * (1 + passes);
    const int stages = 2 * passes + cell_steps * stages_per_step;
    auto stage = [&](int s, int y) {
        const int in_step = s - 2 * passes;
        if (in_step >= 0 && in_step % stages_per_step < 2) {
            if (y % 2 == 0)
                for (int column = 3; column < 40; ++column) refiner.refine_cell(column, y);
        } else {
            refiner.refine_line(y);
        }
    };

    // The diffusion goes down the picture on one worker; behind it, band by
    // band, the pixels' values and the error are set up (the blur along the
    // columns once the bands beside are along), and the refinement starts
    // on a band once the error around it is set up. A band is drawn once
    // its last stage has run: the refinement changes only the pixels of the
    // band it works on.
    constexpr int bands = refine_band_count;
    TaskGraph g;
    const int diffusion = diffused ? -1 : add_item(g, 0);
    int along[bands], down[bands], drawn[bands];
    for (int j = 0; j < bands; ++j) along[j] = add_item(g, 1, diffused ? 0 : 1);  // released by the diffusion
    for (int j = 0; j < bands; ++j) {
        down[j] = add_item(g, 2);
        for (int k = j - 1; k <= j + 1; ++k)
            if (k >= 0 && k < bands) add_follower(g, along[k], down[j]);
    }
    const int first_stage = add_refine_stages(g, stages, 3);
    for (int b = 0; b < bands; ++b)
        for (int k = b - 1; k <= b + 1; ++k)
            if (k >= 0 && k < bands) add_follower(g, down[k], refine_stage_item(first_stage, 0, b));
    for (int b = 0; b < bands; ++b) {
        drawn[b] = add_item(g, 3 + stages);
        const int last = (stages - 1) % 2 == b % 2 ? stages - 1 : stages - 2;
        add_follower(g, last >= 0 ? refine_stage_item(first_stage, last, b) : down[b], drawn[b]);
    }
    // The diffusion's lines, released band by band.
    struct Lines {
        TaskGraph& g;
        const int* along;
    } lines{g, along};

    run_task_graph(workers, g, [&](int item) {
        if (item == diffusion) {
            const DiffusionHooks hooks{nullptr,
                                       [](void* context, int y) {
                                           const Lines& l = *static_cast<Lines*>(context);
                                           if ((y + 1) % refine_band_lines == 0)
                                               release_item(l.g, l.along[y / refine_band_lines]);
                                       },
                                       &lines};
            diffuse_sources(c, frame, tables, &hooks);
            return;
        }
        if (item >= first_stage && item < first_stage + stages * bands) {
            const int n = item - first_stage;
            run_refine_stage(frame, n / bands, n % bands, stage);
            return;
        }
        // The bands' items lie side by side: along, down, then (after the
        // stages) drawn.
        const bool is_drawn = item >= drawn[0];
        const int j = is_drawn ? item - drawn[0] : (item - along[0]) % bands;
        const int first = j * refine_band_lines, end = first + refine_band_lines;
        if (item == along[j]) {
            // The values of the pixels as the diffusion left them.
            for (int y = first; y < end; ++y)
                for (int x = 0; x < picture_width; ++x) {
                    const SourceColours colours = final_colours(c, y, x / 8);
                    const int p = y * picture_width + x;
                    tables.value[p] = refiner.linear[Refiner::source_colour(c.nufli.pixel_source[p], colours)];
                }
            dither_error_lines(refiner.core, c, frame, tables.along, first, end);  // judged against the photo
        } else if (item == down[j]) {
            blur_dither_error_down(refiner.core, tables.along, first, end);
            weigh_dither_error(tables, first, end);
        } else if (item == drawn[j]) {
            for (int y = first; y < end; ++y) {
                draw_sources(c, y, 0, 40);
                pack_line(c, y, frame.x_first, picture_width);
            }
        }
    });
}

}  // namespace kolvane
