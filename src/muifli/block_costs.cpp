/*
 * Numbers the ink and paper combinations of a block, builds the tables for one of its pixel lines
 * and runs the error kernel that suits the processor. The number given by block_candidates' list
 * ties the steps together: line_errors stores each error at it, and candidate_colours turns it
 * back into colours. prepare_line must come before line_errors for every new line or list, as the
 * kernel caches rows and columns in LineLanes.
 */
#include "muifli/block_costs.h"

#include "muifli/pair_costs.h"

// The kernel, as plain SSE2 and, for processors that have it, with the
// SSE4.1 minimum of four integers in one instruction (block_costs_sse41.cpp).
#define KOLVANE_LINE_ERRORS line_errors_sse2
#include "muifli/block_kernel.h"
#undef KOLVANE_LINE_ERRORS

namespace kolvane {


void block_candidates(const Converter& c, int p, int c_block, BlockCandidates& out) {
    out.count = 0;
    for (int32_t k = 15; k >= 0; --k)
        if (c.colours.block_colour_count[p][c_block][k] > 0) out.colour[out.count++] = k;
    // Always added, so the list is never empty and total is at least 1.
    out.colour[out.count++] = -1;
    out.vectors = (out.count + 3) / 4;
    out.two_ink = c.settings.two_ink;
    out.two_paper = c.settings.two_paper;
    const int n = out.count;
    out.total = n * (out.two_ink ? n : 1) * n * (out.two_paper ? n : 1);
}

// Peels off digits in base count, p1 first as the kernel varies it fastest. With count 3 and both
// flags set, 47 gives p1 = 2, p0 = 0, i1 = 2, i0 = 1.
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
    for (int j = 0; j < 8; ++j) {
        line.costs[j] = pixel_costs(c, x0 + j, y);
        // Stops at j at the latest, where the table equals itself.
        int k = 0;
        while (line.costs[k] != line.costs[j]) ++k;
        line.same_as[j] = static_cast<int8_t>(k);
    }
    line.pair_count = 0;
    for (int q = 0; q < 4; ++q) {
        int u = 0;
        // Order counts: colours A, B and B, A stay two distinct pairs.
        while (u < line.pair_count && !(line.costs[line.pair_left[u]] == line.costs[2 * q] &&
                                        line.costs[line.pair_left[u] + 1] == line.costs[2 * q + 1]))
            ++u;
        if (u == line.pair_count) {
            line.pair_left[line.pair_count++] = static_cast<int8_t>(2 * q);
            line.pair_weight[u] = Lanes{1, 1, 1, 1};
        } else {
            line.pair_weight[u] += 1;
        }
    }
    // The diagonals of the distinct pairs' pixels (line_errors reads no other).
    for (int u = 0; u < line.pair_count; ++u) {
        for (int j = line.pair_left[u]; j < line.pair_left[u] + 2; ++j) {
            // Colour -1 sits at table index 0, hence the + 1; padding lanes get 0 without reading
            // past the list.
            for (int n = 0; n < b.vectors * 4; ++n)
                line.diagonal[j][n / 4][n % 4] = n < b.count ? line.costs[j][b.colour[n] + 1][b.colour[n] + 1] : 0;
        }
    }
    // Stale rows of the previous line would otherwise be reused.
    for (bool& r : line.row_ready) r = false;
    for (bool& r : line.column_ready) r = false;
}

void line_errors(LineLanes& line, const BlockCandidates& b, int32_t s0, int32_t s1, int32_t* out) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool sse41 = __builtin_cpu_supports("sse4.1");
#else
    const bool sse41 = false;  // the web build: one copy for its vectors
#endif
    if (sse41)
        line_errors_sse41(line, b, s0, s1, out);
    else
        line_errors_sse2(line, b, s0, s1, out);
}

}  // namespace kolvane
