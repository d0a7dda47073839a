// Ink and paper of every block in both frames, for the final sprite
// colours: the combination whose best pixel codes reproduce the block with
// the smallest error, tidied so that a frame does not spend two roles on one
// colour where the other frame offers a second one.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/worker_pool.h"
#include "muifli/block_costs.h"
#include "muifli/muifli.h"
#include "muifli/pair_costs.h"

namespace kolvane {

namespace {

// The sprite colours of block (p, c) on its two lines, frames 0 and 1;
// none in the FLI bug and in column block 39.
void block_sprites(const Converter& c, int p, int c_block, int32_t first[2], int32_t second[2]) {
    const int x = 8 * c_block;
    for (int f = 0; f < 2; ++f) first[f] = second[f] = -1;
    if (x < 24 || x >= c.muifli.sprite_area_end) return;
    const int s = (x - 24) / 48;
    for (int f = 0; f < 2; ++f) {
        first[f] = c.muifli.frame_buffers[f].frame_sprite_colour[p * 6 + s];
        second[f] = c.muifli.frame_buffers[f].frame_sprite_colour[(p + 1) * 6 + s];
    }
}

// Scratch space of one worker: the two lines' lane tables and the errors
// of every candidate on each line.
struct BlockScratch {
    LineLanes top, bottom;
    std::vector<int32_t> top_errors, bottom_errors;
};

BlockColours search_block_colours(const Converter& c, int p, int c_block, const int32_t first[2],
                                  const int32_t second[2], BlockScratch& scratch) {
    BlockCandidates candidates;
    block_candidates(c, p, c_block, candidates);
    scratch.top_errors.resize(static_cast<size_t>(candidates.total) + 3);
    scratch.bottom_errors.resize(static_cast<size_t>(candidates.total) + 3);
    prepare_line(c, 8 * c_block, 2 * p, candidates, scratch.top);
    line_errors(scratch.top, candidates, first[0], first[1], scratch.top_errors.data());
    // A second line of the same colours under the same sprites has the
    // same errors.
    bool same_lines = first[0] == second[0] && first[1] == second[1];
    for (int j = 0; j < 8 && same_lines; ++j) same_lines = pixel_costs(c, 8 * c_block + j, 2 * p + 1) == scratch.top.costs[j];
    if (same_lines) {
        std::copy(scratch.top_errors.begin(), scratch.top_errors.end(), scratch.bottom_errors.begin());
    } else {
        prepare_line(c, 8 * c_block, 2 * p + 1, candidates, scratch.bottom);
        line_errors(scratch.bottom, candidates, second[0], second[1], scratch.bottom_errors.data());
    }

    int best = -1;
    int32_t best_error = 0;
    bool tie_accepted = false;
    for (int n = 0; n < candidates.total; ++n) {
        const int32_t e = scratch.top_errors[static_cast<size_t>(n)] + scratch.bottom_errors[static_cast<size_t>(n)];
        bool take = best < 0 || e < best_error;
        // The first candidate that equals the best so far is taken; no
        // later one of this block.
        if (!take && e == best_error && !tie_accepted) take = tie_accepted = true;
        if (take) {
            best = n;
            best_error = e;
        }
    }
    return candidate_colours(candidates, best);
}

}  // namespace

void tidy_block_colours(BlockColours& b, const int32_t first[2], const int32_t second[2]) {
    int32_t &i0 = b.ink[0], &i1 = b.ink[1], &p0 = b.paper[0], &p1 = b.paper[1];
    if (i0 == p0) p0 = p1;
    if (i1 == p1) p1 = p0;
    if (i0 == p0) i0 = i1;
    if (first[0] == first[1] && first[0] == second[0] && first[0] == second[1]) {
        const int32_t sprite = first[0];
        if (p0 == sprite) p0 = p1;
        if (p1 == sprite) p1 = p0;
        if (i0 == p1 && i1 == p0) {
            p0 = p1 = i1;
            i1 = i0;
        }
    }
    if (i1 < 0) i1 = i0;
    if (i0 < 0) i0 = i1;
    if (p1 < 0) p1 = p0;
    if (p0 < 0) p0 = p1;
}

void choose_line_pair_colours(Converter& c, int p) {
    const Settings& s = c.settings;
    auto own = std::make_unique<BlockScratch>();
    for (int c_block = 0; c_block < 40; ++c_block) {
        int32_t first[2], second[2];
        block_sprites(c, p, c_block, first, second);
        BlockColours b;
        if (8 * c_block < 24) {
            // The FLI bug: ink is light grey in both frames, and the
            // solid sprite under the bitmap shows the bug colour.
            b = {{15, 15}, {s.bug_colour, s.bug_colour}};
        } else {
            b = search_block_colours(c, p, c_block, first, second, *own);
            tidy_block_colours(b, first, second);
        }
        const int block = p * 40 + c_block;
        for (int f = 0; f < 2; ++f) {
            MuifliFrame& frame = c.muifli.frame_buffers[f];
            frame.frame_ink[block] = b.ink[f];
            frame.frame_paper[block] = b.paper[f];
            const int32_t ink = b.ink[f] < 0 ? 0 : b.ink[f], paper = b.paper[f] < 0 ? 0 : b.paper[f];
            frame.frame_screen[block] = static_cast<uint8_t>(ink * 16 + paper);
        }
    }
}

void report_block_colours(const Converter& c) {
    const Settings& s = c.settings;
    // 1ink1paper, 1ink2paper, 2ink1paper, 2ink2paper
    if (s.quiet) return;
    int32_t counter[4] = {0, 0, 0, 0};
    const MuifliFrame(&f)[2] = c.muifli.frame_buffers;
    // The lines are put together here and printed at once.
    std::string text;
    for (int p = 0; p < 100; ++p) {
        text += "Searching for best paper/ink colours and combinations: Pr0ncessing line #";
        append_number(text, 2 * p);
        text += "   1ink1paper: ";
        append_number(text, counter[0]);
        text += "    1ink2paper: ";
        append_number(text, counter[1]);
        text += "    2ink1paper: ";
        append_number(text, counter[2]);
        text += "    2ink2paper: ";
        append_number(text, counter[3]);
        text += "\n\x1b[A";
        for (int block = p * 40; block < p * 40 + 40; ++block) {
            // The frames differ in what their screen bytes show.
            const bool two_inks = f[0].frame_screen[block] >> 4 != f[1].frame_screen[block] >> 4;
            const bool two_papers = (f[0].frame_screen[block] & 15) != (f[1].frame_screen[block] & 15);
            counter[(two_inks ? 2 : 0) + (two_papers ? 1 : 0)] += 1;
        }
    }
    text += "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void choose_block_colours(Converter& c, WorkerPool& workers) {
    // Blocks depend on nothing but the sprite colours: line pairs run on
    // the workers, and the counters follow in order.
    workers.run_batch(picture_height / 2, [&](int p) { choose_line_pair_colours(c, p); });
    report_block_colours(c);
}

}  // namespace kolvane
