// Refining the cells' colours for the eye. The searches choose each cell's
// ink and paper for the quantiser's dither, pixel by pixel; once the pixels
// are dithered through the format's colours, another ink or paper (or the
// same two the other way round: paper may not stand beside a sprite pixel
// in a pair, ink may) can bring the blurred picture nearer to the photo.
// Ink and paper are screen colours of the line pair, so changing them costs
// no switch and touches nothing outside the cell.
//
// For each candidate the cell's eight pixel pairs are decided again, by a
// quadratic model of the cost around the present pixels: the gradients at
// the 16 pixels, and R_ij, how a change of pixel j moves the gradient at
// pixel i (exact for a pixel itself and for its neighbour on the line, the
// Gaussians' overlap times the mean of the two pixels' metrics otherwise).
// The best candidate is then applied for real and kept only if the exact
// cost falls. Candidates are the colours whose single-pixel gains add up
// best, in each role, and only colours whose lightness lies near the
// photo's there: a far darker ink would buy a little of the mean with a
// row of dark dots.
#include <algorithm>

#include "nufli/dither_refiner.h"

namespace kolvane {

namespace {

// Candidate colours tried per cell, in four roles each.
constexpr int candidate_colours = 2;
// How far (in CIELAB L) a new colour may lie beyond the lightness range of
// the blurred photo over the cell.
constexpr float lightness_margin = 25.0f;
// Sweeps over the cell's pairs for each candidate.
constexpr int cell_sweeps = 2;

constexpr int cell_pixels = 16;  // i = 8 * line + offset

Symmetric scaled(const Symmetric& m, float f) { return {m.low * f, m.high * f}; }

// A symmetric matrix by its three columns: M v without shuffles.
struct Columns {
    Vec4 first, second, third;
};

Columns columns(const Symmetric& m) {
    return {__builtin_shufflevector(m.low, m.high, 0, 1, 2, 6), __builtin_shufflevector(m.low, m.high, 1, 3, 4, 6),
            __builtin_shufflevector(m.low, m.high, 2, 4, 5, 6)};
}

Vec4 apply(const Columns& m, const Vec4& v) { return m.first * v[0] + m.second * v[1] + m.third * v[2]; }

bool is_zero(const Vec4& v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// Two Vec4 side by side: the same operations on two pixels at once, lane
// by lane as on one (AVX registers where the processor has them).
typedef float Vec8 __attribute__((vector_size(32)));

// (Passed by reference: without AVX a 32-byte vector has no registers.)
void load_two(Vec8& r, const Vec4* v) { __builtin_memcpy(&r, v, sizeof r); }
void store_two(Vec4* v, const Vec8& r) { __builtin_memcpy(v, &r, sizeof r); }

// R_nj for one j and n = 0..15, by its columns; R is symmetric, so this is
// also R_jn. Pixels n and n + 1 lie side by side.
struct Coupling {
    Vec4 first[cell_pixels], second[cell_pixels], third[cell_pixels];

    Columns at(int n) const { return {first[n], second[n], third[n]}; }
};

// R_nj v for n = first..15, as apply on each.
struct Coupled {
    const Coupling& r;
    Vec4 v;

    Vec4 at(int n) const { return apply(r.at(n), v); }
    void two(Vec8& out, int n) const {
        Vec8 first, second, third;
        load_two(first, r.first + n);
        load_two(second, r.second + n);
        load_two(third, r.third + n);
        out = first * v[0] + second * v[1] + third * v[2];
    }
};

// h[n] += terms(n) for n = first..15.
template <class Terms>
inline __attribute__((always_inline)) void add_over(Vec4* h, int first, Terms terms) {
    int n = first;
    if (n % 2 == 1) {
        h[n] += terms.at(n);
        ++n;
    }
    for (; n < cell_pixels; n += 2) {
        Vec8 both, term;
        load_two(both, h + n);
        terms.two(term, n);
        store_two(h + n, both + term);
    }
}

// Two such sums added first.
struct CoupledPair {
    Coupled a, b;

    Vec4 at(int n) const { return a.at(n) + b.at(n); }
    void two(Vec8& out, int n) const {
        Vec8 second;
        a.two(out, n);
        b.two(second, n);
        out += second;
    }
};

// The model of one cell.
struct CellModel {
    Vec4 gradient[cell_pixels];
    Vec4 value[cell_pixels];
    int32_t source[cell_pixels];
    Coupling coupling[cell_pixels];  // R_ij: coupling[j].at(i)
    // R_ii and R_jj of each pair (i, j = i + 1) side by side, by columns.
    Vec8 own_first[cell_pixels / 2], own_second[cell_pixels / 2], own_third[cell_pixels / 2];
};

// One candidate: its colours on the two lines, the pixels' sources and
// their changes, and the cost change so far.
struct Trial {
    SourceColours colours[2];
    int32_t source[cell_pixels];
    Vec4 delta[cell_pixels];
    Vec4 h[cell_pixels];  // gradient after the changes: g_i + sum_j R_ij delta_j
    float cost;
};

// Decides the pixel pairs again for the candidate's colours; false when a
// pair has no allowed pattern.
inline __attribute__((always_inline)) bool decide_pairs(const CellModel& m, Trial& t, const Vec4 linear[16]) {
    bool must[cell_pixels / 2] = {};
    for (int i = 0; i < cell_pixels; ++i) {
        const int32_t k = t.source[i] < 0 ? -1 : t.colours[i / 8].colour[t.source[i]];
        // A source the candidate no longer offers: the pair must change.
        if (k < 0) must[i / 2] = true;
        t.delta[i] = k < 0 ? Vec4{0.0f, 0.0f, 0.0f, 0.0f} : linear[k] - m.value[i];
        t.h[i] = m.gradient[i];
    }
    for (int j = 0; j < cell_pixels; ++j)
        if (!is_zero(t.delta[j])) add_over(t.h, 0, Coupled{m.coupling[j], t.delta[j]});
    t.cost = 0.0f;
    for (int i = 0; i < cell_pixels; ++i) t.cost += dot(t.delta[i], m.gradient[i] + t.h[i]);

    // The patterns each line's colours allow, in their order.
    int pattern_count;
    const Pattern* patterns = pair_patterns(false, pattern_count);
    Pattern allowed[2][16];
    int allowed_count[2] = {0, 0};
    for (int l = 0; l < 2; ++l)
        for (int n = 0; n < pattern_count; ++n) {
            const int32_t ka = t.colours[l].colour[patterns[n].left], kb = t.colours[l].colour[patterns[n].right];
            if (ka >= 0 && kb >= 0 && (ka != kb || patterns[n].left == patterns[n].right))
                allowed[l][allowed_count[l]++] = patterns[n];
        }
    // The last visit that changed a pair, counting on over the sweeps.
    int last_change = -1;
    for (int sweep = 0; sweep < cell_sweeps; ++sweep)
        for (int q = 0; q < cell_pixels / 2; ++q) {
            const int visit = sweep * (cell_pixels / 2) + q;
            // Nothing has changed since this pair was last visited, and it
            // stayed as it was then: it would again, and so would the rest.
            if (last_change < visit - cell_pixels / 2) break;
            const int i = 2 * q, j = i + 1;
            const SourceColours& colours = t.colours[i / 8];
            // Each pixel's change for each source of the line, and what
            // it costs on its own; patterns only combine them.
            constexpr int sources = main_sprite + 1;
            Vec4 di[sources], dj[sources], coupled[sources];
            float own_i[sources], own_j[sources];
            // Both pixels at once, lane by lane as one at a time.
            Vec8 value, delta, twice_h;
            load_two(value, m.value + i);
            load_two(delta, t.delta + i);
            load_two(twice_h, t.h + i);
            twice_h = 2.0f * twice_h;
            for (int src = 0; src < sources; ++src) {
                const int32_t k = colours.colour[src];
                if (k < 0) continue;
                const Vec8 colour = __builtin_shufflevector(linear[k], linear[k], 0, 1, 2, 3, 0, 1, 2, 3);
                const Vec8 d = colour - value - delta;
                const Vec8 own = d * (twice_h + (m.own_first[q] * __builtin_shufflevector(d, d, 0, 0, 0, 0, 4, 4, 4, 4) +
                                                 m.own_second[q] * __builtin_shufflevector(d, d, 1, 1, 1, 1, 5, 5, 5, 5) +
                                                 m.own_third[q] * __builtin_shufflevector(d, d, 2, 2, 2, 2, 6, 6, 6, 6)));
                di[src] = __builtin_shufflevector(d, d, 0, 1, 2, 3);
                dj[src] = __builtin_shufflevector(d, d, 4, 5, 6, 7);
                own_i[src] = own[0] + own[1] + own[2];
                own_j[src] = own[4] + own[5] + own[6];
                coupled[src] = apply(m.coupling[i].at(j), di[src]);
            }
            const Pattern* line_patterns = allowed[i / 8];
            auto change = [&](int n) {
                const int32_t a = line_patterns[n].left, b = line_patterns[n].right;
                return own_i[a] + own_j[b] + 2.0f * dot(dj[b], coupled[a]);
            };
            // A pair that must change takes its first pattern, unless a
            // later one costs less.
            int chosen = -1, n = 0;
            float best = 0.0f;
            if (must[q] && allowed_count[i / 8] > 0) {
                chosen = 0;
                best = change(0);
                n = 1;
            }
            for (; n < allowed_count[i / 8]; ++n) {
                const float at = change(n);
                if (at < best) {
                    chosen = n;
                    best = at;
                }
            }
            if (chosen < 0) continue;
            last_change = visit;
            must[q] = false;
            t.source[i] = line_patterns[chosen].left;
            t.source[j] = line_patterns[chosen].right;
            const Vec4 best_i = di[t.source[i]], best_j = dj[t.source[j]];
            t.delta[i] += best_i;
            t.delta[j] += best_j;
            t.cost += best;
            // The gradients move with the change; in the last sweep only
            // those of the pairs still to come are read again. A pixel
            // that keeps its colour moves none (its change is exactly 0).
            const int first = sweep + 1 < cell_sweeps ? 0 : j + 1;
            if (is_zero(best_i)) {
                add_over(t.h, first, Coupled{m.coupling[j], best_j});
            } else if (is_zero(best_j)) {
                add_over(t.h, first, Coupled{m.coupling[i], best_i});
            } else {
                add_over(t.h, first, CoupledPair{{m.coupling[i], best_i}, {m.coupling[j], best_j}});
            }
        }
    for (const bool left : must)
        if (left) return false;
    return true;
}

}  // namespace

inline __attribute__((always_inline)) void Refiner::refine_cell_here(int column, int y) {
    DitherTables& r = core.r;
    const int x0 = column * 8;
    if (!frame.inside(x0, y) || !frame.inside(x0 + 7, y + 1)) return;
    if (r.cell_settled[y / 2][column].load(std::memory_order_relaxed)) return;
    r.cell_settled[y / 2][column].store(1, std::memory_order_relaxed);

    auto pixel = [&](int i) { return (y + i / 8) * picture_width + x0 + i % 8; };
    const SourceColours colours[2] = {final_colours(c, y, column), final_colours(c, y + 1, column)};
    const int32_t ink0 = colours[0].colour[ink], paper0 = colours[0].colour[paper];

    CellModel m;
    float lightest = -1000.0f, darkest = 1000.0f;
    for (int i = 0; i < cell_pixels; i += 2) core.gradients(x0 + i % 8, y + i / 8, m.gradient[i], m.gradient[i + 1]);
    for (int i = 0; i < cell_pixels; ++i) {
        m.value[i] = r.value[pixel(i)];
        m.source[i] = c.nufli.pixel_source[pixel(i)];
        lightest = std::max(lightest, r.lightness[pixel(i)]);
        darkest = std::min(darkest, r.lightness[pixel(i)]);
    }
    // What each colour promises: the gains of single pixels taking it.
    const float own = core.k.overlap_at(0) * core.k.overlap_at(0);
    Columns own_metric[cell_pixels];
    for (int i = 0; i < cell_pixels; ++i) own_metric[i] = columns(scaled(r.metric[pixel(i)], own));
    float promise[16];
    int order[16];
    for (int colour = 0; colour < 16; ++colour) {
        order[colour] = colour;
        promise[colour] = 0.0f;
        const float l = static_cast<float>(frame.lab[colour].l);
        if (colour == ink0 || colour == paper0 || l < darkest - lightness_margin || l > lightest + lightness_margin)
            continue;
        for (int i = 0; i < cell_pixels; ++i) {
            const Vec4 d = linear[colour] - m.value[i];
            promise[colour] +=
                std::min(0.0f, 2.0f * dot(d, m.gradient[i]) + dot(d, apply(own_metric[i], d)));
        }
    }
    // Most promising first, ties in colour order (an insertion sort: stable,
    // and without the buffer a library sort takes).
    for (int n = 1; n < 16; ++n)
        for (int at = n; at > 0 && promise[order[at]] < promise[order[at - 1]]; --at) std::swap(order[at], order[at - 1]);

    // The candidates: ink and paper exchanged, then each promising colour
    // as new ink, as new paper, and with the old two exchanged. Without a
    // sprite on either line an exchange only changes the bits.
    const bool sprite_shown = colours[0].colour[main_sprite] >= 0 || colours[1].colour[main_sprite] >= 0;
    const bool exchange = ink0 >= 0 && paper0 >= 0 && sprite_shown;
    if (!exchange && promise[order[0]] >= 0.0f) return;

    for (int i = 0; i < cell_pixels; ++i)
        for (int j = i; j < cell_pixels; ++j) {
            Symmetric s;
            if (i == j) {
                s = r.reach[pixel(i)];
            } else if (i / 8 == j / 8 && j == i + 1) {
                s = r.reach_beside[pixel(i)];
            } else {
                const float w = 0.5f * core.k.overlap_at(j / 8 - i / 8) * core.k.overlap_at(j % 8 - i % 8);
                const Symmetric &mi = r.metric[pixel(i)], &mj = r.metric[pixel(j)];
                s = {(mi.low + mj.low) * w, (mi.high + mj.high) * w};
            }
            const Columns both = columns(s);
            m.coupling[j].first[i] = m.coupling[i].first[j] = both.first;
            m.coupling[j].second[i] = m.coupling[i].second[j] = both.second;
            m.coupling[j].third[i] = m.coupling[i].third[j] = both.third;
        }
    for (int q = 0; q < cell_pixels / 2; ++q) {
        const Coupling &ci = m.coupling[2 * q], &cj = m.coupling[2 * q + 1];
        m.own_first[q] = __builtin_shufflevector(ci.first[2 * q], cj.first[2 * q + 1], 0, 1, 2, 3, 4, 5, 6, 7);
        m.own_second[q] = __builtin_shufflevector(ci.second[2 * q], cj.second[2 * q + 1], 0, 1, 2, 3, 4, 5, 6, 7);
        m.own_third[q] = __builtin_shufflevector(ci.third[2 * q], cj.third[2 * q + 1], 0, 1, 2, 3, 4, 5, 6, 7);
    }

    Trial best;
    best.cost = 0.0f;
    bool found = false;
    for (int n = -1; n < candidate_colours * 4; ++n) {
        Trial t;
        for (int l = 0; l < 2; ++l) t.colours[l] = colours[l];
        int32_t new_ink = paper0, new_paper = ink0;
        if (n >= 0) {
            const int colour = order[n / 4];
            if (promise[colour] >= 0.0f) break;
            const int role = n % 4;
            if (role >= 2 && !sprite_shown) continue;
            new_ink = role == 0 || role == 3 ? colour : role == 2 ? paper0 : ink0;
            new_paper = role == 1 || role == 2 ? colour : role == 3 ? ink0 : paper0;
        } else if (!exchange) {
            continue;
        }
        if (new_ink < 0 && new_paper < 0) continue;
        for (SourceColours& line : t.colours) {
            line.colour[ink] = new_ink;
            line.colour[paper] = new_paper;
        }
        std::copy(m.source, m.source + cell_pixels, t.source);
        if (!decide_pairs(m, t, linear) || t.cost >= best.cost) continue;
        best = t;
        found = true;
    }
    if (!found) return;

    // Applied for real; undone unless the exact cost falls. The cost
    // changes only within three pixels of the cell.
    const int ax = std::max(0, x0 - blur_radius), ax_end = std::min(picture_width, x0 + 8 + blur_radius);
    const int ay = std::max(0, y - blur_radius), ay_end = std::min(picture_height, y + 2 + blur_radius);
    Vec4 saved_error[2 * blur_radius + 2][8 + 2 * blur_radius], saved_weighted[2 * blur_radius + 2][8 + 2 * blur_radius];
    float before = 0.0f, after = 0.0f;
    // The marks of the pairs whose judgement the moves touch (six lines
    // and three pairs around the cell's), as they were.
    const int fy = std::max(0, y - 2 * blur_radius), fy_end = std::min(picture_height, y + 2 + 2 * blur_radius);
    const int fp = std::max(0, x0 / 2 - blur_radius), fp_end = std::min(picture_width / 2, x0 / 2 + 4 + blur_radius);
    uint8_t saved_settled[2 + 4 * blur_radius][4 + 2 * blur_radius];
    for (int yy = fy; yy < fy_end; ++yy)
        for (int pair = fp; pair < fp_end; ++pair)
            saved_settled[yy - fy][pair - fp] = r.settled[yy][pair].load(std::memory_order_relaxed);
    for (int yy = ay; yy < ay_end; ++yy)
        for (int xx = ax; xx < ax_end; ++xx) {
            const int q = yy * picture_width + xx;
            saved_error[yy - ay][xx - ax] = r.error[q];
            saved_weighted[yy - ay][xx - ax] = r.weighted[q];
            before += dot(r.error[q], r.weighted[q]);
        }
    auto set_cell = [&](int32_t ink_value, int32_t paper_value) {
        for (int l = 0; l < 2; ++l) {
            ink_colour(c)[(y + l) * 40 + column] = ink_value;
            paper_colour(c)[(y + l) * 40 + column] = paper_value;
        }
    };
    set_cell(best.colours[0].colour[ink], best.colours[0].colour[paper]);
    for (int i = 0; i < cell_pixels; i += 2) {
        const SourceColours& line = best.colours[i / 8];
        const Vec4 di = linear[line.colour[best.source[i]]] - r.value[pixel(i)];
        const Vec4 dj = linear[line.colour[best.source[i + 1]]] - r.value[pixel(i + 1)];
        c.nufli.pixel_source[pixel(i)] = normalise_source(best.source[i], line, false);
        c.nufli.pixel_source[pixel(i + 1)] = normalise_source(best.source[i + 1], line, false);
        r.value[pixel(i)] += di;
        r.value[pixel(i + 1)] += dj;
        core.move_error(x0 + i % 8, y + i / 8, di, dj);
        // A pair that keeps its colours moves the error by exactly 0.
        if (!is_zero(di) || !is_zero(dj)) core.unsettle(x0 + i % 8, y + i / 8);
    }
    for (int yy = ay; yy < ay_end; ++yy)
        for (int xx = ax; xx < ax_end; ++xx) after += dot(r.error[yy * picture_width + xx], r.weighted[yy * picture_width + xx]);
    if (after < before) {
        // The cell's own pairs have other colours to choose from.
        for (int l = 0; l < 2; ++l)
            for (int pair = x0 / 2; pair < x0 / 2 + 4; ++pair) r.settled[y + l][pair].store(0, std::memory_order_relaxed);
        // The cells whose judgement this touches (the error moved within
        // three pixels of the cell, and a cell judges by the error up to
        // three pixels from it) get another look.
        for (int row = std::max(0, y / 2 - 3); row <= std::min(picture_height / 2 - 1, y / 2 + 3); ++row)
            for (int cc = std::max(0, column - 1); cc <= std::min(39, column + 1); ++cc)
                r.cell_settled[row][cc].store(0, std::memory_order_relaxed);
        return;
    }
    for (int yy = ay; yy < ay_end; ++yy)
        for (int xx = ax; xx < ax_end; ++xx) {
            const int q = yy * picture_width + xx;
            r.error[q] = saved_error[yy - ay][xx - ax];
            r.weighted[q] = saved_weighted[yy - ay][xx - ax];
        }
    set_cell(ink0, paper0);
    for (int i = 0; i < cell_pixels; ++i) {
        c.nufli.pixel_source[pixel(i)] = m.source[i];
        r.value[pixel(i)] = m.value[i];
    }
    // Nothing changed after all: the pairs near the cell would only come
    // to the same answers again, and so would the cell.
    for (int yy = fy; yy < fy_end; ++yy)
        for (int pair = fp; pair < fp_end; ++pair)
            r.settled[yy][pair].store(saved_settled[yy - fy][pair - fp], std::memory_order_relaxed);
    r.cell_settled[y / 2][column].store(1, std::memory_order_relaxed);
}

// The same code compiled for AVX too (three-operand instructions, no fused
// multiply-add: the same results).
#if defined(__x86_64__) || defined(__i386__)
namespace {
__attribute__((target("avx"))) void refine_cell_avx(Refiner& refiner, int column, int y) {
    refiner.refine_cell_here(column, y);
}
}  // namespace
#endif

void Refiner::refine_cell(int column, int y) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) return refine_cell_avx(*this, column, y);
#endif
    refine_cell_here(column, y);
}

}  // namespace kolvane
