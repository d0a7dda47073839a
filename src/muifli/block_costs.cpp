#include "muifli/block_costs.h"

#include "muifli/pair_costs.h"

namespace kolvane {

namespace {

inline Lanes broadcast(int32_t v) { return Lanes{v, v, v, v}; }
inline Lanes vmin(Lanes a, Lanes b) { return a < b ? a : b; }

const Lanes* row_of(LineLanes& line, const BlockCandidates& b, int pixel, int32_t a) {
    if (!line.row_ready[a + 1]) {
        for (int j = 0; j < 8; ++j)
            for (int n = 0; n < b.vectors * 4; ++n)
                line.row[a + 1][j][n / 4][n % 4] = n < b.count ? line.costs[j][a + 1][b.colour[n] + 1] : 0;
        line.row_ready[a + 1] = true;
    }
    return line.row[a + 1][pixel];
}

const Lanes* column_of(LineLanes& line, const BlockCandidates& b, int pixel, int32_t colour) {
    if (!line.column_ready[colour + 1]) {
        for (int j = 0; j < 8; ++j)
            for (int n = 0; n < b.vectors * 4; ++n)
                line.column[colour + 1][j][n / 4][n % 4] = n < b.count ? line.costs[j][b.colour[n] + 1][colour + 1] : 0;
        line.column_ready[colour + 1] = true;
    }
    return line.column[colour + 1][pixel];
}

}  // namespace

void block_candidates(const Converter& c, int p, int c_block, BlockCandidates& out) {
    out.count = 0;
    for (int32_t k = 15; k >= 0; --k)
        if (c.colours.block_colour_count[p][c_block][k] > 0) out.colour[out.count++] = k;
    out.colour[out.count++] = -1;
    out.vectors = (out.count + 3) / 4;
    out.two_ink = c.settings.two_ink;
    out.two_paper = c.settings.two_paper;
    const int n = out.count;
    out.total = n * (out.two_ink ? n : 1) * n * (out.two_paper ? n : 1);
}

BlockColours candidate_colours(const BlockCandidates& b, int n) {
    const int count = b.count;
    int p1 = n % count, rest = n / count, p0 = p1;
    if (b.two_paper) {
        p0 = rest % count;
        rest /= count;
    }
    int i0 = rest, i1 = rest;
    if (b.two_ink) {
        i1 = rest % count;
        i0 = rest / count;
    }
    return BlockColours{{b.colour[i0], b.colour[i1]}, {b.colour[p0], b.colour[p1]}};
}

void prepare_line(const Converter& c, int x0, int y, const BlockCandidates& b, LineLanes& line) {
    for (int j = 0; j < 8; ++j) line.costs[j] = pixel_costs(c, x0 + j, y);
    for (int j = 0; j < 8; ++j)
        for (int n = 0; n < b.vectors * 4; ++n)
            line.diagonal[j][n / 4][n % 4] = n < b.count ? line.costs[j][b.colour[n] + 1][b.colour[n] + 1] : 0;
    for (bool& r : line.row_ready) r = false;
    for (bool& r : line.column_ready) r = false;
}

namespace {

// The scalar code distances of one pixel in a group of candidates.
struct Fixed {
    int32_t ii, is, si, ss, pi, ps;
};

inline int32_t smin(int32_t a, int32_t b) { return a < b ? a : b; }

// The pair error with the lanes over p0 = p1: paper codes (IP, PI, PP, PS,
// SP) are vectors, the rest scalars. The 52 allowed pairs fall into four
// kinds by which of their codes are vectors; each kind is a few minima.
inline Lanes pair_error_one_paper(const Fixed& a, const Fixed& b, Lanes a_ip, Lanes a_pi, Lanes a_pp, Lanes a_ps,
                                  Lanes a_sp, Lanes b_ip, Lanes b_pi, Lanes b_pp, Lanes b_ps, Lanes b_sp) {
    // Both scalar: II, IS, SI, SS beside one another, in any combination.
    const int32_t both_fixed = smin(smin(a.ii, a.ss), smin(a.is, a.si)) + smin(smin(b.ii, b.ss), smin(b.is, b.si));
    const Lanes t3 = vmin(vmin(b_pp, b_pi), b_ip);
    const Lanes q4 = vmin(t3, b_sp);   // beside PP and IP
    const Lanes r4 = vmin(t3, b_ps);   // beside PI
    const Lanes ip_sp = vmin(b_ip, b_sp);  // beside SP
    const Lanes pi_ps = vmin(b_pi, b_ps);  // beside PS
    Lanes e = a_pp + vmin(q4, broadcast(b.ii));
    e = vmin(e, a_ip + vmin(q4, broadcast(smin(b.ii, b.si))));
    e = vmin(e, a_pi + vmin(r4, broadcast(smin(b.ii, b.is))));
    e = vmin(e, a_sp + vmin(ip_sp, broadcast(smin(smin(b.ii, b.ss), b.si))));
    e = vmin(e, a_ps + vmin(pi_ps, broadcast(smin(smin(b.ii, b.ss), b.is))));
    e = vmin(e, b_pp + broadcast(a.ii));
    e = vmin(e, pi_ps + broadcast(smin(a.ii, a.is)));
    e = vmin(e, ip_sp + broadcast(smin(a.ii, a.si)));
    return vmin(e, broadcast(both_fixed));
}

// The pair error with the lanes over p1 (--2paper): only the codes that
// show paper in frame 1 (IP, PP, SP) are vectors.
inline Lanes pair_error_two_papers(const Fixed& a, const Fixed& b, Lanes a_ip, Lanes a_pp, Lanes a_sp, Lanes b_ip,
                                   Lanes b_pp, Lanes b_sp) {
    // Both scalar.
    const int32_t m6 = smin(smin(smin(b.ii, b.ss), smin(b.pi, b.si)), smin(b.is, b.ps));
    const int32_t m4s = smin(smin(b.ii, b.ss), smin(b.si, b.is));
    const int32_t m4p = smin(smin(b.ii, b.pi), smin(b.is, b.ps));
    const int32_t m5 = smin(smin(smin(b.ii, b.ss), smin(b.pi, b.is)), b.ps);
    const int32_t both_fixed =
        smin(smin(smin(a.ii, a.is) + m6, smin(a.ss, a.si) + m4s), smin(a.pi + m4p, a.ps + m5));
    const Lanes ip_sp = vmin(b_ip, b_sp);
    const Lanes three = vmin(ip_sp, b_pp);
    Lanes e = a_ip + vmin(three, broadcast(smin(smin(b.ii, b.pi), b.si)));
    e = vmin(e, a_pp + vmin(three, broadcast(smin(b.ii, b.pi))));
    e = vmin(e, a_sp + vmin(ip_sp, broadcast(smin(smin(b.ii, b.si), b.ss))));
    e = vmin(e, b_ip + broadcast(smin(smin(a.ii, a.pi), a.si)));
    e = vmin(e, b_pp + broadcast(smin(a.ii, a.pi)));
    e = vmin(e, b_sp + broadcast(smin(a.ii, a.si)));
    return vmin(e, broadcast(both_fixed));
}

}  // namespace

void line_errors(LineLanes& line, const BlockCandidates& b, int32_t s0, int32_t s1, int32_t* out) {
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
                const Lanes* lane_ip[8];
                const Lanes* lane_sp[8];
                const Lanes* lane_pp[8];
                const Lanes* lane_pi[8];
                const Lanes* lane_ps[8];
                for (int j = 0; j < 8; ++j) {
                    const int32_t(*d)[17] = line.costs[j];
                    fixed[j].ii = d[i0 + 1][i1 + 1];
                    fixed[j].is = d[i0 + 1][s1 + 1];
                    fixed[j].si = d[s0 + 1][i1 + 1];
                    fixed[j].ss = d[s0 + 1][s1 + 1];
                    lane_ip[j] = row_of(line, b, j, i0);
                    lane_sp[j] = row_of(line, b, j, s0);
                    if (b.two_paper) {
                        fixed[j].pi = d[p0 + 1][i1 + 1];
                        fixed[j].ps = d[p0 + 1][s1 + 1];
                        lane_pp[j] = row_of(line, b, j, p0);
                    } else {
                        lane_pi[j] = column_of(line, b, j, i1);
                        lane_ps[j] = column_of(line, b, j, s1);
                        lane_pp[j] = line.diagonal[j];
                    }
                }
                for (int w = 0; w < b.vectors; ++w) {
                    Lanes sum = broadcast(0);
                    for (int l = 0, r = 1; l < 8; l += 2, r += 2) {
                        if (b.two_paper)
                            sum += pair_error_two_papers(fixed[l], fixed[r], lane_ip[l][w], lane_pp[l][w], lane_sp[l][w],
                                                         lane_ip[r][w], lane_pp[r][w], lane_sp[r][w]);
                        else
                            sum += pair_error_one_paper(fixed[l], fixed[r], lane_ip[l][w], lane_pi[l][w], lane_pp[l][w],
                                                        lane_ps[l][w], lane_sp[l][w], lane_ip[r][w], lane_pi[r][w],
                                                        lane_pp[r][w], lane_ps[r][w], lane_sp[r][w]);
                    }
                    for (int lane = 0; lane < 4; ++lane) out[at + 4 * w + lane] = sum[lane];
                }
                at += n;
            }
        }
    }
}

}  // namespace kolvane
