/*
 * Turns pixel distances into per-pair pattern costs and takes minima over them, so that a register
 * set can be priced without running through the patterns again. fill_bug_pixels comes first, then
 * one of the two fill functions for a given sprite 0 colour, and last the functions that combine
 * those tables with c1..c3. The two table kinds use vector lanes differently: on the bug lines a
 * lane is a pixel pair and lanes are summed, elsewhere a lane is an ink and the smallest lane
 * wins. Colours index the tables at colour + 1, so -1 lands on entry 0.
 */
#include "nufli/bug_tables.h"

#include <algorithm>

namespace kolvane {

namespace {

// Lanes 0..7 or 8..15 of the real colours 0..15.
CostVector real_colours(const int16_t* distance, int half) {
    CostVector v;
    // The 1 skips the entry of colour -1: half 1 reads entries 9..16, the colours 8..15.
    for (int lane = 0; lane < 8; ++lane) v[lane] = distance[1 + 8 * half + lane];
    return v;
}

}  // namespace

void fill_bug_pixels(const Converter& c, int y, BugPixels& pixels) {
    for (int k = 0; k < 24; ++k) {
        const int cell = k / 8, line = (k / 4) % 2, pair = k % 4;
        const int first = (y + line) * picture_width + 8 * cell + 2 * pair;
        // Two missing colours add up to 8190, which still fits a 16-bit lane.
        pixels.left[k][0] = pixels.right[k][0] = no_register_colour;
        for (int n = 0; n < 16; ++n) {
            pixels.left[k][n + 1] = static_cast<int16_t>(c.colours.pixel_colour_distance[first][n]);
            pixels.right[k][n + 1] = static_cast<int16_t>(c.colours.pixel_colour_distance[first + 1][n]);
        }
    }
}

void fill_bug_line_costs(const BugPixels& pixels, int32_t c0, BugLineCosts& costs) {
    const int s = c0 + 1, grey = 16;
    for (int k = 0; k < 24; ++k) {
        const int16_t* l = pixels.left[k];
        const int16_t* r = pixels.right[k];
        // Ink is light grey and there is no paper: (0,0), and sprite 0
        // beside or instead of the grey.
        const int fixed = std::min({l[grey] + r[grey], l[s] + std::min(r[s], r[grey]), r[s] + l[grey]});
        costs.fixed[k / 8][k % 8] = static_cast<int16_t>(fixed);
        for (int v = 0; v < colour_choices; ++v) {
            // With l[v] = 10, r[v] = 40, r[s] = 5, r[grey] = 30, l[s] = 20 and l[grey] = 25 this
            // is min(10 + 5, 40 + 20) = 15.
            const int with = std::min(l[v] + std::min({r[v], r[s], r[grey]}), r[v] + std::min(l[s], l[grey]));
            costs.with[v][k / 8][k % 8] = static_cast<int16_t>(with);
        }
    }
}

void fill_ink_paper_costs(const BugPixels& pixels, int32_t c0, InkPaperCosts& costs) {
    const int s = c0 + 1;
    for (int k = 0; k < 24; ++k) {
        const int cell = k / 8, j = k % 8;
        const int16_t* l = pixels.left[k];
        const int16_t* r = pixels.right[k];
        const CostVector ls = broadcast(l[s]), rs = broadcast(r[s]);
        for (int h = 0; h < 2; ++h) {
            const CostVector li = real_colours(l, h), ri = real_colours(r, h);
            for (int p = 0; p < 16; ++p) {
                const CostVector lp = broadcast(l[p + 1]), rp = broadcast(r[p + 1]);
                const CostVector bitmap = vmin(li, lp) + vmin(ri, rp);
                // Sprite 0 on both pixels is covered by rs in the first term, so the second needs
                // just paper or ink on the left.
                const CostVector sprite = vmin(ls + vmin(vmin(rp, ri), rs), rs + vmin(lp, li));
                costs.bitmap[cell][p][j][h] = vmin(bitmap, sprite);
            }
            // No paper enters these patterns, so one table per colour serves all 16 papers and
            // stays outside the loop over p.
            for (int v = 0; v < colour_choices; ++v) {
                const CostVector lv = broadcast(l[v]), rv = broadcast(r[v]);
                costs.with[cell][j][v][h] = vmin(lv + vmin(vmin(rv, rs), ri), rv + vmin(ls, li));
            }
        }
    }
}

// Per pixel pair and ink of a cell, the cheapest pattern with one of the
// multicolour registers c1..c3.
static void multicolour_costs(const InkPaperCosts& costs, int cell, int32_t c1, int32_t c2, int32_t c3,
                              CostVector multi[8][2]) {
    for (int j = 0; j < 8; ++j)
        for (int h = 0; h < 2; ++h) {
            const CostVector(&with)[colour_choices][2] = costs.with[cell][j];
            // A register of -1 picks entry 0, whose costs are at least 4095 and so lose to the
            // bitmap patterns in paper_costs.
            multi[j][h] = vmin(vmin(with[c1 + 1][h], with[c2 + 1][h]), with[c3 + 1][h]);
        }
}

// The cell's cost with paper p for every ink (lanes 0..7 and 8..15): per
// pixel pair the cheaper of the bitmap and the multicolour patterns.
static void paper_costs(const InkPaperCosts& costs, int cell, int p, const CostVector (&multi)[8][2], CostVector& sum0,
                        CostVector& sum1) {
    const CostVector(&bitmap)[8][2] = costs.bitmap[cell][p];
    // The minimum has to be taken per pair before adding, because each pair picks its pattern
    // independently while ink and paper are shared by the whole cell.
    sum0 = vmin(bitmap[0][0], multi[0][0]);
    sum1 = vmin(bitmap[0][1], multi[0][1]);
    for (int j = 1; j < 8; ++j) {
        sum0 += vmin(bitmap[j][0], multi[j][0]);
        sum1 += vmin(bitmap[j][1], multi[j][1]);
    }
}

int ink_paper_error(const InkPaperCosts& costs, int32_t c1, int32_t c2, int32_t c3) {
    int total = 0;
    for (int cell = 0; cell < 3; ++cell) {
        CostVector multi[8][2];
        multicolour_costs(costs, cell, c1, c2, c3, multi);
        CostVector best0 = broadcast(0x7fff), best1 = best0;
        for (int p = 0; p < 16; ++p) {
            CostVector sum0, sum1;
            paper_costs(costs, cell, p, multi, sum0, sum1);
            best0 = vmin(best0, sum0);
            best1 = vmin(best1, sum1);
        }
        // Each cell takes its own best ink and paper; just the registers are common to the three.
        // At 8 x 510 per cell the total stays within 12240, so the search can keep it in an
        // int16_t.
        total += lane_min(vmin(best0, best1));
    }
    return total;
}

void ink_paper_choice(const InkPaperCosts& costs, int cell, int32_t c1, int32_t c2, int32_t c3, int32_t& ink,
                      int32_t& paper, int& error) {
    CostVector multi[8][2];
    multicolour_costs(costs, cell, c1, c2, c3, multi);
    // [paper][ink]
    alignas(16) int16_t total[16][16];
    for (int p = 0; p < 16; ++p) {
        CostVector sum0, sum1;
        paper_costs(costs, cell, p, multi, sum0, sum1);
        for (int lane = 0; lane < 8; ++lane) {
            total[p][lane] = sum0[lane];
            total[p][8 + lane] = sum1[lane];
        }
    }
    // No ink or no paper never costs less than a real one and comes later
    // in the order, so it is never the first of the smallest error.
    ink = paper = 15;
    // Starting from ink 15 and paper 15 and replacing on strictly smaller errors keeps the first
    // of equals. If ink 15 with paper 3 and ink 14 with paper 9 both cost 200, the former stays,
    // as in evaluate_cells.
    error = total[15][15];
    for (int i = 15; i >= 0; --i)
        for (int p = 15; p >= 0; --p)
            if (total[p][i] < error) {
                error = total[p][i];
                ink = i;
                paper = p;
            }
}

// Builds its tables afresh for a single register set and keeps nothing between calls, unlike
// bug_search_error, which reuses those of its area.
uint64_t bug_area_error(const Converter& c, int y, const SourceColours& colours) {
    BugPixels pixels;
    fill_bug_pixels(c, y, pixels);
    const int32_t c0 = colours.colour[bug_hires], c1 = colours.colour[bug_multi_01];
    const int32_t c2 = colours.colour[bug_multi_11], c3 = colours.colour[bug_multi_10];
    if (y % 8 >= 2) {
        BugLineCosts costs;
        fill_bug_line_costs(pixels, c0, costs);
        CostVector m[3];
        for (int n = 0; n < 3; ++n)
            m[n] = vmin(vmin(costs.fixed[n], costs.with[c1 + 1][n]), vmin(costs.with[c2 + 1][n], costs.with[c3 + 1][n]));
        return static_cast<uint64_t>(bug_line_error(m));
    }
    InkPaperCosts costs;
    fill_ink_paper_costs(pixels, c0, costs);
    return static_cast<uint64_t>(ink_paper_error(costs, c1, c2, c3));
}

}  // namespace kolvane
