// The lane kernel of line_errors (block_costs.h), included by the files
// that compile it for each instruction set; KOLVANE_LINE_ERRORS names the
// function. Its helpers have internal linkage, so that each copy keeps its
// own instructions.
#ifndef KOLVANE_LINE_ERRORS
#error "KOLVANE_LINE_ERRORS names the kernel"
#endif

#include "muifli/block_costs.h"

namespace kolvane {

namespace {

inline Lanes broadcast(int32_t v) { return Lanes{v, v, v, v}; }
inline Lanes vmin(Lanes a, Lanes b) { return a < b ? a : b; }

// The rows and columns of the line's pixel tables over the lane colours,
// for the pixels of its distinct pairs, made when first needed. Padding
// lanes hold 0.
typedef Lanes PixelLanes[max_lane_vectors];

// Pixel j's lanes: a copy of the first pixel of its colour, which comes in
// an earlier distinct pair or as the left pixel of the same one.
template <class Value>
void fill_pixel_lanes(const LineLanes& line, const BlockCandidates& b, PixelLanes* lanes, int j, Value value) {
    const int k = line.same_as[j];
    if (k != j) {
        for (int w = 0; w < b.vectors; ++w) lanes[j][w] = lanes[k][w];
        return;
    }
    int32_t* to = reinterpret_cast<int32_t*>(lanes[j]);
    for (int n = 0; n < b.count; ++n) to[n] = value(line.costs[j], b.colour[n] + 1);
    for (int n = b.count; n < 4 * b.vectors; ++n) to[n] = 0;
}

template <class Value>
void fill_lanes(const LineLanes& line, const BlockCandidates& b, PixelLanes* lanes, Value value) {
    for (int u = 0; u < line.pair_count; ++u) {
        fill_pixel_lanes(line, b, lanes, line.pair_left[u], value);
        fill_pixel_lanes(line, b, lanes, line.pair_left[u] + 1, value);
    }
}

const PixelLanes* rows_of(LineLanes& line, const BlockCandidates& b, int32_t a) {
    if (!line.row_ready[a + 1]) {
        fill_lanes(line, b, line.row[a + 1], [a](const int32_t (*d)[17], int lane) { return d[a + 1][lane]; });
        line.row_ready[a + 1] = true;
    }
    return line.row[a + 1];
}

const PixelLanes* columns_of(LineLanes& line, const BlockCandidates& b, int32_t colour) {
    if (!line.column_ready[colour + 1]) {
        fill_lanes(line, b, line.column[colour + 1],
                   [colour](const int32_t (*d)[17], int lane) { return d[lane][colour + 1]; });
        line.column_ready[colour + 1] = true;
    }
    return line.column[colour + 1];
}

}  // namespace

namespace {

// The scalar code distances of one pixel in a group of candidates.
struct Fixed {
    int32_t ii, is, si, ss, pi, ps;
};

inline int32_t smin(int32_t a, int32_t b) { return a < b ? a : b; }

// What the pair error takes from the scalar code distances: minima that
// do not change over the lanes, made once per group of candidates and
// kept as whole vectors.
struct PairConstants {
    Lanes k[9];
};

// The pair error with the lanes over p0 = p1: paper codes (IP, PI, PP, PS,
// SP) are vectors, the rest scalars. The 52 allowed pairs fall into four
// kinds by which of their codes are vectors; each kind is a few minima.
inline PairConstants one_paper_constants(const Fixed& a, const Fixed& b) {
    // Both scalar: II, IS, SI, SS beside one another, in any combination.
    const int32_t both_fixed = smin(smin(a.ii, a.ss), smin(a.is, a.si)) + smin(smin(b.ii, b.ss), smin(b.is, b.si));
    return PairConstants{{broadcast(b.ii), broadcast(smin(b.ii, b.si)), broadcast(smin(b.ii, b.is)),
                          broadcast(smin(smin(b.ii, b.ss), b.si)), broadcast(smin(smin(b.ii, b.ss), b.is)),
                          broadcast(a.ii), broadcast(smin(a.ii, a.is)), broadcast(smin(a.ii, a.si)),
                          broadcast(both_fixed)}};
}

inline Lanes pair_error_one_paper(const PairConstants& k, Lanes a_ip, Lanes a_pi, Lanes a_pp, Lanes a_ps, Lanes a_sp,
                                  Lanes b_ip, Lanes b_pi, Lanes b_pp, Lanes b_ps, Lanes b_sp) {
    const Lanes t3 = vmin(vmin(b_pp, b_pi), b_ip);
    const Lanes q4 = vmin(t3, b_sp);       // beside PP and IP
    const Lanes r4 = vmin(t3, b_ps);       // beside PI
    const Lanes ip_sp = vmin(b_ip, b_sp);  // beside SP
    const Lanes pi_ps = vmin(b_pi, b_ps);  // beside PS
    Lanes e = a_pp + vmin(q4, k.k[0]);
    e = vmin(e, a_ip + vmin(q4, k.k[1]));
    e = vmin(e, a_pi + vmin(r4, k.k[2]));
    e = vmin(e, a_sp + vmin(ip_sp, k.k[3]));
    e = vmin(e, a_ps + vmin(pi_ps, k.k[4]));
    e = vmin(e, b_pp + k.k[5]);
    e = vmin(e, pi_ps + k.k[6]);
    e = vmin(e, ip_sp + k.k[7]);
    return vmin(e, k.k[8]);
}

// The pair error with the lanes over p1 (--2paper): only the codes that
// show paper in frame 1 (IP, PP, SP) are vectors.
inline PairConstants two_paper_constants(const Fixed& a, const Fixed& b) {
    // Both scalar.
    const int32_t m6 = smin(smin(smin(b.ii, b.ss), smin(b.pi, b.si)), smin(b.is, b.ps));
    const int32_t m4s = smin(smin(b.ii, b.ss), smin(b.si, b.is));
    const int32_t m4p = smin(smin(b.ii, b.pi), smin(b.is, b.ps));
    const int32_t m5 = smin(smin(smin(b.ii, b.ss), smin(b.pi, b.is)), b.ps);
    const int32_t both_fixed =
        smin(smin(smin(a.ii, a.is) + m6, smin(a.ss, a.si) + m4s), smin(a.pi + m4p, a.ps + m5));
    return PairConstants{{broadcast(smin(smin(b.ii, b.pi), b.si)), broadcast(smin(b.ii, b.pi)),
                          broadcast(smin(smin(b.ii, b.si), b.ss)), broadcast(smin(smin(a.ii, a.pi), a.si)),
                          broadcast(smin(a.ii, a.pi)), broadcast(smin(a.ii, a.si)), broadcast(both_fixed),
                          broadcast(0), broadcast(0)}};
}

inline Lanes pair_error_two_papers(const PairConstants& k, Lanes a_ip, Lanes a_pp, Lanes a_sp, Lanes b_ip, Lanes b_pp,
                                   Lanes b_sp) {
    const Lanes ip_sp = vmin(b_ip, b_sp);
    const Lanes three = vmin(ip_sp, b_pp);
    Lanes e = a_ip + vmin(three, k.k[0]);
    e = vmin(e, a_pp + vmin(three, k.k[1]));
    e = vmin(e, a_sp + vmin(ip_sp, k.k[2]));
    e = vmin(e, b_ip + k.k[3]);
    e = vmin(e, b_pp + k.k[4]);
    e = vmin(e, b_sp + k.k[5]);
    return vmin(e, k.k[6]);
}

}  // namespace

void KOLVANE_LINE_ERRORS(LineLanes& line, const BlockCandidates& b, int32_t s0, int32_t s1, int32_t* out) {
    const int n = b.count;
    int at = 0;
    for (int ai = 0; ai < n; ++ai) {
        const int32_t i0 = b.colour[ai];
        for (int bi = b.two_ink ? 0 : ai; bi < (b.two_ink ? n : ai + 1); ++bi) {
            const int32_t i1 = b.colour[bi];
            for (int pi = 0; pi < (b.two_paper ? n : 1); ++pi) {
                const int32_t p0 = b.colour[pi];
                // The code distances of every pixel that do not depend on
                // the lanes, and the rows and columns that do.
                Fixed fixed[8];
                const PixelLanes* lane_ip = rows_of(line, b, i0);
                const PixelLanes* lane_sp = rows_of(line, b, s0);
                const PixelLanes* lane_pp = b.two_paper ? rows_of(line, b, p0) : line.diagonal;
                const PixelLanes* lane_pi = b.two_paper ? nullptr : columns_of(line, b, i1);
                const PixelLanes* lane_ps = b.two_paper ? nullptr : columns_of(line, b, s1);
                const int pairs = line.pair_count;
                for (int u = 0; u < pairs; ++u) {
                    for (int j = line.pair_left[u]; j < line.pair_left[u] + 2; ++j) {
                        const int32_t(*d)[17] = line.costs[j];
                        fixed[j].ii = d[i0 + 1][i1 + 1];
                        fixed[j].is = d[i0 + 1][s1 + 1];
                        fixed[j].si = d[s0 + 1][i1 + 1];
                        fixed[j].ss = d[s0 + 1][s1 + 1];
                        fixed[j].pi = d[p0 + 1][i1 + 1];
                        fixed[j].ps = d[p0 + 1][s1 + 1];
                    }
                }
                PairConstants constants[4];
                for (int u = 0; u < pairs; ++u) {
                    const int l = line.pair_left[u];
                    constants[u] = b.two_paper ? two_paper_constants(fixed[l], fixed[l + 1])
                                               : one_paper_constants(fixed[l], fixed[l + 1]);
                }
                for (int w = 0; w < b.vectors; ++w) {
                    Lanes sum = broadcast(0);
                    for (int u = 0; u < pairs; ++u) {
                        const int l = line.pair_left[u], r = l + 1;
                        Lanes e;
                        if (b.two_paper)
                            e = pair_error_two_papers(constants[u], lane_ip[l][w], lane_pp[l][w], lane_sp[l][w],
                                                      lane_ip[r][w], lane_pp[r][w], lane_sp[r][w]);
                        else
                            e = pair_error_one_paper(constants[u], lane_ip[l][w], lane_pi[l][w], lane_pp[l][w],
                                                     lane_ps[l][w], lane_sp[l][w], lane_ip[r][w], lane_pi[r][w],
                                                     lane_pp[r][w], lane_ps[r][w], lane_sp[r][w]);
                        sum += e * line.pair_weight[u];
                    }
                    for (int lane = 0; lane < 4; ++lane) out[at + 4 * w + lane] = sum[lane];
                }
                at += n;
            }
        }
    }
}

}  // namespace kolvane
