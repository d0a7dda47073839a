// The 24 patterns of a pixel pair in the FLI-bug area fall into four
// groups: ink and paper alone, (ink, ink), (ink, paper) and (paper, ink),
// (paper, paper); ink beside any sprite source or under it, (ink, s) and
// (s, ink); paper beside sprite 0 only, (paper, 6) and (6, paper); and the
// sprites alone. The cheapest pattern is the minimum of the groups' minima,
// and only the sprite groups depend on the register colours.
//
// Two sources of one colour are skipped by the pair choice, but a skipped
// pattern always costs the same as one of (ink, ink), (paper, paper) or a
// sprite source beside itself, which stay allowed, so the minimum is the
// same. A colour of -1 offers nothing: its distance is no_pattern, so every
// pattern that uses it costs at least that much and never wins while ink 15
// (always among the candidates) gives every pair a real cost.
#include "nufli/bug_costs.h"

namespace kolvane {

namespace {

constexpr int32_t no_pattern = 1 << 20;

inline int32_t least(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

void start_bug_costs(const Converter& c, BugCosts& costs, int y) {
    costs.bug_lines = y % 8 >= 2;
    for (int cell = 0; cell < 3; ++cell) {
        for (int line = 0; line < 2; ++line) {
            for (int k = 0; k < 4; ++k) {
                const int first = (y + line) * picture_width + 8 * cell + 2 * k;
                int32_t* left = costs.left[cell][line][k];
                int32_t* right = costs.right[cell][line][k];
                left[0] = right[0] = no_pattern;
                for (int colour = 0; colour < 16; ++colour) {
                    left[colour + 1] = c.pixel_colour_distance[first][colour];
                    right[colour + 1] = c.pixel_colour_distance[first + 1][colour];
                }
                for (int i = 0; i < bug_colour_choices; ++i) {
                    int32_t* row = costs.ink_paper[cell][line][k][i];
                    for (int q = 0; q < bug_paper_lanes; ++q) {
                        const bool offered = i > 0 && q > 0 && q < bug_colour_choices;
                        row[q] = offered ? least(left[i] + right[q], left[q] + right[i]) : no_pattern;
                    }
                }
            }
        }
    }
}

uint64_t bug_cells_error(const BugCosts& costs, const int32_t registers[4]) {
    const int hires = registers[0] + 1;
    uint64_t total = 0;
    for (int cell = 0; cell < 3; ++cell) {
        // Per line and pixel pair: the cheapest pattern without paper for
        // each ink, and with paper but without ink for each paper.
        int32_t without_paper[2][4][bug_colour_choices];
        int32_t with_paper[2][4][bug_paper_lanes];
        int32_t bug_line_sum = 0;
        for (int line = 0; line < 2; ++line) {
            for (int k = 0; k < 4; ++k) {
                const int32_t* left = costs.left[cell][line][k];
                const int32_t* right = costs.right[cell][line][k];
                int32_t sprites = no_pattern, sprite_left = no_pattern, sprite_right = no_pattern;
                for (int r = 0; r < 4; ++r) {
                    const int v = registers[r] + 1;
                    if (v == 0) continue;
                    sprite_left = least(sprite_left, left[v]);
                    sprite_right = least(sprite_right, right[v]);
                    sprites = least(sprites, left[v] + right[v]);
                    // Sprite 0 beside a multicolour pixel, on either side.
                    if (hires > 0) sprites = least(sprites, least(left[v] + right[hires], left[hires] + right[v]));
                }
                auto with_ink = [&](int i) {
                    return least(sprites, least(left[i] + right[i], least(left[i] + sprite_right, sprite_left + right[i])));
                };
                if (costs.bug_lines) {
                    // Ink 15 and no paper.
                    bug_line_sum += with_ink(16);
                    continue;
                }
                int32_t* ink_row = without_paper[line][k];
                ink_row[0] = sprites;
                for (int i = 1; i < bug_colour_choices; ++i) ink_row[i] = with_ink(i);
                int32_t* paper_row = with_paper[line][k];
                for (int q = 0; q < bug_paper_lanes; ++q) {
                    int32_t cost = no_pattern;
                    if (q > 0 && q < bug_colour_choices) {
                        cost = left[q] + right[q];
                        if (hires > 0) cost = least(cost, least(left[q] + right[hires], left[hires] + right[q]));
                    }
                    paper_row[q] = cost;
                }
            }
        }
        if (costs.bug_lines) {
            total += static_cast<uint64_t>(bug_line_sum);
            continue;
        }

        int32_t best = 4 * no_pattern * 8;
        for (int i = 0; i < bug_colour_choices; ++i) {
            int32_t sums[bug_paper_lanes] = {};
            for (int line = 0; line < 2; ++line) {
                for (int k = 0; k < 4; ++k) {
                    const int32_t ink_only = without_paper[line][k][i];
                    const int32_t* paper_row = with_paper[line][k];
                    const int32_t* both = costs.ink_paper[cell][line][k][i];
                    for (int q = 0; q < bug_paper_lanes; ++q)
                        sums[q] += least(ink_only, least(paper_row[q], both[q]));
                }
            }
            // The padding lanes add up like paper -1 and change nothing.
            for (int q = 0; q < bug_paper_lanes; ++q) best = least(best, sums[q]);
        }
        total += static_cast<uint64_t>(best);
    }
    return total;
}

}  // namespace kolvane
