// Refining the dithered pixels for the eye. Error diffusion decides each
// pixel once, looking only ahead; but the eye merges neighbouring pixels,
// so what matters is the picture slightly blurred. Here every pixel pair is
// visited again and switches to another of its allowed patterns when that
// brings the blurred result nearer to the blurred aims, as the difference
// looks in CIELAB (a search in the manner of direct binary search).
//
// The blur is a Gaussian of sigma 0.8 pixels in linear light. How far apart
// two colours look is measured, near each pixel's blurred aim, by the
// CIELAB difference linearised there: a 3 x 3 metric M = J^T J from the
// Jacobian J of CIELAB at that colour. The cost is the sum over pixels q of
// e_q^T M_q e_q, e_q being the blurred error at q. A pair change moves e in
// a 7 x 7 window around each of its pixels, so its effect on the cost is
// worked out from the windows alone.
//
// The passes go over bands of eight lines: first the even bands, then the
// odd ones. A change reaches three lines up and down and is judged from
// three lines further, so bands of one kind never meet and are refined side
// by side; the result does not depend on the number of workers.
#include <algorithm>
#include <cmath>

#include "core/worker_pool.h"
#include "core/zeroed_memory.h"
#include "nufli/dither_render.h"

namespace kolvane {

namespace {

// R, G, B and a spare lane: one SSE register.
typedef float Vec4 __attribute__((vector_size(16)));

constexpr int radius = 3;
constexpr int taps = 2 * radius + 1;
constexpr int band_lines = 8;
constexpr int band_count = picture_height / band_lines;

struct Kernel {
    float g[taps];  // one-dimensional Gaussian, sigma 0.8, sums to 1
    float self;     // sum of G(q)^2 over the window: a pixel's own weight
    float beside;   // sum of G(q) G(q + (1, 0)): the two pixels of a pair
};

Kernel make_kernel() {
    Kernel k;
    double g[taps], sum = 0.0;
    for (int i = -radius; i <= radius; ++i) sum += g[i + radius] = std::exp(-(i * i) / (2.0 * 0.8 * 0.8));
    double square = 0.0, shifted = 0.0;
    for (int i = 0; i < taps; ++i) {
        g[i] /= sum;
        k.g[i] = static_cast<float>(g[i]);
    }
    for (int i = 0; i < taps; ++i) {
        square += g[i] * g[i];
        if (i + 1 < taps) shifted += g[i] * g[i + 1];
    }
    k.self = static_cast<float>(square * square);
    k.beside = static_cast<float>(shifted * square);
    return k;
}

// The three columns of the CIELAB metric M = J^T J near a linear-light
// colour (M is symmetric, so they are its rows too).
void lab_metric(const Vec4& v, Vec4 m[3]) {
    constexpr double rows[3][3] = {
        {0.4124564 / 0.95047, 0.3575761 / 0.95047, 0.1804375 / 0.95047},
        {0.2126729, 0.7151522, 0.0721750},
        {0.0193339 / 1.08883, 0.1191920 / 1.08883, 0.9503041 / 1.08883},
    };
    constexpr double epsilon = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    double slope[3];
    for (int i = 0; i < 3; ++i) {
        const double t = rows[i][0] * v[0] + rows[i][1] * v[1] + rows[i][2] * v[2];
        if (t > epsilon) {
            const double r = cube_root(t);
            slope[i] = 1.0 / (3.0 * r * r);
        } else {
            slope[i] = kappa / 116.0;
        }
    }
    // L = 116 fy - 16, a = 500 (fx - fy), b = 200 (fy - fz).
    constexpr double lab[3][3] = {{0.0, 116.0, 0.0}, {500.0, -500.0, 0.0}, {0.0, 200.0, -200.0}};
    double j[3][3];
    for (int r = 0; r < 3; ++r)
        for (int ch = 0; ch < 3; ++ch) {
            double s = 0.0;
            for (int i = 0; i < 3; ++i) s += lab[r][i] * slope[i] * rows[i][ch];
            j[r][ch] = s;
        }
    for (int a = 0; a < 3; ++a) {
        Vec4 column = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int b = 0; b < 3; ++b) {
            double s = 0.0;
            for (int r = 0; r < 3; ++r) s += j[r][a] * j[r][b];
            column[b] = static_cast<float>(s);
        }
        m[a] = column;
    }
}

inline Vec4 apply(const Vec4 m[3], const Vec4& v) { return m[0] * v[0] + m[1] * v[1] + m[2] * v[2]; }
inline float dot(const Vec4& a, const Vec4& b) {
    const Vec4 p = a * b;
    return p[0] + p[1] + p[2];
}

struct RefineArea {
    Vec4 value[pixel_count];      // linear light each pixel shows now
    Vec4 error[pixel_count];      // blurred error e
    Vec4 weighted[pixel_count];   // M e
    Vec4 metric[pixel_count][3];  // M at the blurred aim; 0 outside the area
    Vec4 scratch[pixel_count];
};

// Separable blur of a field of colours; outside the frame the field is 0.
void blur(WorkerPool& workers, const Kernel& k, const Vec4* in, Vec4* out, Vec4* scratch) {
    run_over_lines(workers, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            for (int x = 0; x < picture_width; ++x) {
                Vec4 s = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int i = std::max(-radius, -x); i <= std::min(radius, picture_width - 1 - x); ++i)
                    s += k.g[i + radius] * in[y * picture_width + x + i];
                scratch[y * picture_width + x] = s;
            }
    });
    run_over_lines(workers, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            for (int x = 0; x < picture_width; ++x) {
                Vec4 s = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int i = std::max(-radius, -y); i <= std::min(radius, picture_height - 1 - y); ++i)
                    s += k.g[i + radius] * scratch[(y + i) * picture_width + x];
                out[y * picture_width + x] = s;
            }
    });
}

Vec4 vec(const double v[3]) {
    return Vec4{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), 0.0f};
}

struct Refiner {
    Converter& c;
    const DitherFrame& frame;
    const Kernel k;
    RefineArea& r;
    Vec4 linear[16];

    // G correlated with M e around pixel (x, y): half the first-order
    // change of the cost per unit change of that pixel's colour.
    Vec4 gradient(int x, int y) const {
        Vec4 s = {0.0f, 0.0f, 0.0f, 0.0f};
        const int dx0 = std::max(-radius, -x), dx1 = std::min(radius, picture_width - 1 - x);
        for (int dy = std::max(-radius, -y); dy <= std::min(radius, picture_height - 1 - y); ++dy) {
            const Vec4* row = r.weighted + (y + dy) * picture_width + x;
            Vec4 line = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int dx = dx0; dx <= dx1; ++dx) line += k.g[dx + radius] * row[dx];
            s += k.g[dy + radius] * line;
        }
        return s;
    }

    // The pixel's colour changes by delta: the blurred error around it too.
    void move(int x, int y, const Vec4& delta) {
        const int dx0 = std::max(-radius, -x), dx1 = std::min(radius, picture_width - 1 - x);
        for (int dy = std::max(-radius, -y); dy <= std::min(radius, picture_height - 1 - y); ++dy) {
            const Vec4 row_delta = k.g[dy + radius] * delta;
            const int q0 = (y + dy) * picture_width + x;
            for (int dx = dx0; dx <= dx1; ++dx) {
                const int q = q0 + dx;
                r.error[q] += k.g[dx + radius] * row_delta;
                r.weighted[q] = apply(r.metric[q], r.error[q]);
            }
        }
    }

    // Visits the pairs of line y once, left to right.
    void refine_line(int y) {
        for (int column = 0; column < 40; ++column) {
            const SourceColours colours = final_colours(c, y, column);
            const bool bug_area = column < 3;
            int pattern_count;
            const Pattern* patterns = pair_patterns(bug_area, pattern_count);
            for (int x = column * 8; x < column * 8 + 8; x += 2) {
                const bool left_in = frame.inside(x, y), right_in = frame.inside(x + 1, y);
                if (!left_in && !right_in) continue;
                const int p = y * picture_width + x;
                const int32_t now_left = source_colour(c.nufli.pixel_source[p], colours);
                const int32_t now_right = source_colour(c.nufli.pixel_source[p + 1], colours);
                const Vec4 grad_left = gradient(x, y), grad_right = gradient(x + 1, y);
                const Vec4* m = r.metric[p];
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
                    const Vec4 dl = linear[ka] - r.value[p], dr = linear[kb] - r.value[p + 1];
                    const Vec4 mdl = apply(m, dl);
                    const float change = 2.0f * (dot(dl, grad_left) + dot(dr, grad_right)) +
                                         k.self * (dot(dl, mdl) + dot(dr, apply(m, dr))) +
                                         2.0f * k.beside * dot(dr, mdl);
                    if (change < best) {
                        best = change;
                        chosen = n;
                        best_left = dl;
                        best_right = dr;
                    }
                }
                if (chosen < 0) continue;
                const int32_t a = patterns[chosen].left, b = patterns[chosen].right;
                c.nufli.pixel_source[p] = normalise_source(a, colours, bug_area);
                c.nufli.pixel_source[p + 1] = normalise_source(b, colours, bug_area);
                r.value[p] = linear[colours.colour[a]];
                r.value[p + 1] = linear[colours.colour[b]];
                move(x, y, best_left);
                move(x + 1, y, best_right);
            }
        }
    }

    // The colour a source shows; no source shows black, as the result
    // picture draws it.
    static int32_t source_colour(int32_t source, const SourceColours& colours) {
        return source < 0 || colours.colour[source] < 0 ? 0 : colours.colour[source];
    }
};

}  // namespace

namespace {

// The tables for the pixels as they are now (colour_of(x, y) is the colour
// pixel (x, y) shows): the metric at the blurred aims, the values and the
// blurred error.
template <class ColourOf>
void set_up_refiner(Refiner& refiner, const DitherFrame& frame, WorkerPool& workers, ColourOf colour_of) {
    RefineArea& r = refiner.r;
    const Converter& c = refiner.c;
    for (int k = 0; k < 16; ++k) refiner.linear[k] = vec(frame.linear[k]);
    run_over_lines(workers, [&](int first, int end) {
        for (int i = first * picture_width; i < end * picture_width; ++i) r.value[i] = vec(c.pictures.dither_aim[i]);
    });
    blur(workers, refiner.k, r.value, r.error, r.scratch);
    run_over_lines(workers, [&](int first, int end) {
        for (int y = first; y < end; ++y)
            for (int x = 0; x < picture_width; ++x) {
                const int p = y * picture_width + x;
                const Vec4 aim = r.value[p];
                if (frame.inside(x, y)) lab_metric(r.error[p], r.metric[p]);
                r.value[p] = refiner.linear[colour_of(x, y)];
                r.scratch[p] = frame.inside(x, y) ? r.value[p] - aim : Vec4{0.0f, 0.0f, 0.0f, 0.0f};
            }
    });
    // The scratch field is the blur's own scratch too: copy it out first.
    run_over_lines(workers, [&](int first, int end) {
        for (int i = first * picture_width; i < end * picture_width; ++i) r.weighted[i] = r.scratch[i];
    });
    blur(workers, refiner.k, r.weighted, r.error, r.scratch);
    run_over_lines(workers, [&](int first, int end) {
        for (int i = first * picture_width; i < end * picture_width; ++i) r.weighted[i] = apply(r.metric[i], r.error[i]);
    });
}

// Runs the passes: bands of one kind side by side, then the other kind.
template <class Line>
void run_passes(const DitherFrame& frame, int passes, WorkerPool& workers, Line line) {
    for (int pass = 0; pass < passes; ++pass)
        for (int kind = 0; kind < 2; ++kind)
            workers.run_batch((band_count - kind + 1) / 2, [&](int task) {
                const int band = 2 * task + kind;
                for (int y = band * band_lines; y < std::min((band + 1) * band_lines, frame.y_end); ++y) line(y);
            });
}

}  // namespace

void refine_dither(Converter& c, const DitherFrame& frame, int passes, WorkerPool& workers) {
    ZeroedTables<RefineArea> tables;
    Refiner refiner{c, frame, make_kernel(), *tables, {}};
    set_up_refiner(refiner, frame, workers, [&](int x, int y) {
        const SourceColours colours = final_colours(c, y, x / 8);
        return Refiner::source_colour(c.nufli.pixel_source[y * picture_width + x], colours);
    });
    run_passes(frame, passes, workers, [&](int y) { refiner.refine_line(y); });
}

}  // namespace kolvane
