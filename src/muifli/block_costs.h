// The errors of a block line for all ink and paper candidates at once.
//
// A candidate (i0, i1, p0, p1) gives each pixel nine code distances, each
// a look-up of the pixel's distance table; the error of a pixel pair is
// the cheapest allowed pair of codes. The candidates are tried in a fixed
// order, the last loop (p1 with --2paper, else p0 = p1) varying fastest:
// its colours become vector lanes, and the distances that depend on it
// are rows, columns or the diagonal of the pixel's table over the lane
// colours. Every sum is exact, so each candidate's error is what
// evaluate_block returns without a limit.
#pragma once

#include "muifli/muifli.h"

namespace kolvane {

typedef int32_t Lanes __attribute__((vector_size(16)));
constexpr int max_lane_vectors = 5;  // 17 colours in lanes of four

// The candidates of one block, in the order the searches try them: each
// colour counts down from 15 and ends with -1, and a colour that the
// block's census does not hold is skipped.
struct BlockCandidates {
    int32_t colour[17];
    int count;
    int vectors;  // lane vectors of the last loop
    bool two_ink;
    bool two_paper;
    int total;    // number of candidates
};

void block_candidates(const Converter& c, int p, int c_block, BlockCandidates& out);
BlockColours candidate_colours(const BlockCandidates& b, int n);

// One line of a block: its pixels' distance tables, and rows and columns
// of them over the lane colours, made when first needed. Pixels of one
// colour share a table, and pixel pairs of the same two colours have the
// same errors: the kernel works out each distinct pair once and counts it
// as often as it occurs (the sums are whole numbers, so they come out the
// same), and only the pixels of those pairs get rows and columns, copied
// from the first pixel of their colour.
struct LineLanes {
    const int32_t (*costs[8])[17];
    int8_t same_as[8];     // the first pixel with the same table
    int pair_count;        // distinct pixel pairs
    int8_t pair_left[4];   // the first pixel of each
    Lanes pair_weight[4];  // how often each occurs
    Lanes row[17][8][max_lane_vectors];     // [a + 1][pixel]: distance of (a, lane colour)
    Lanes column[17][8][max_lane_vectors];  // [b + 1][pixel]: distance of (lane colour, b)
    Lanes diagonal[8][max_lane_vectors];
    bool row_ready[17];
    bool column_ready[17];
};

void prepare_line(const Converter& c, int x0, int y, const BlockCandidates& b, LineLanes& line);

// The error of the line's four pixel pairs for every candidate, with the
// sprite colours s0 and s1; out has room for total + 3 entries.
void line_errors(LineLanes& line, const BlockCandidates& b, int32_t s0, int32_t s1, int32_t* out);
// Its two copies: plain SSE2, and with SSE4.1 where the processor has it
// (line_errors picks that one then).
void line_errors_sse2(LineLanes& line, const BlockCandidates& b, int32_t s0, int32_t s1, int32_t* out);
void line_errors_sse41(LineLanes& line, const BlockCandidates& b, int32_t s0, int32_t s1, int32_t* out);

}  // namespace kolvane
