// The sprite colours of every strip and record, for both frames, fixed
// before any ink or paper: by how well the sprite alone would show the
// strip's pixels, or (-b) by the complete ink and paper search of every
// block of the strip for each candidate.
#include <vector>

#include "muifli/block_costs.h"
#include "muifli/muifli.h"
#include "muifli/pair_costs.h"

namespace kolvane {

namespace {

constexpr int strip_count = 6;

int strip_start(int s) { return 24 + 48 * s; }

// The frame 1 candidates of frame 0 colour a: all colours 15..-1 when the
// frames may differ, otherwise a alone.
int32_t second_high(const Settings& s, int32_t a) { return s.two_sprite ? 15 : a; }
int32_t second_low(const Settings& s, int32_t a) { return s.two_sprite ? -1 : a; }

void store_sprite_pair(Converter& c, int entry, int32_t a, int32_t b) {
    MuifliFrame(&f)[2] = c.muifli.frame_buffers;
    f[0].frame_sprite_colour[entry] = a;
    f[1].frame_sprite_colour[entry] = b;
    f[0].frame_sprite_record[entry] = static_cast<uint8_t>(a < 0 ? 0 : a);
    f[1].frame_sprite_record[entry] = static_cast<uint8_t>(b < 0 ? 0 : b);
}

}  // namespace

void choose_sprite_record(Converter& c, int r) {
    const Settings& s = c.settings;
    const PairCosts& costs = c.muifli.costs;
    // A strip's sum for a candidate only depends on how many of its pixels
    // have each colour.
    const int l = 2 * r - 1;
    for (int strip = 0; strip < strip_count && strip_start(strip) < c.muifli.sprite_area_end; ++strip) {
        const int x0 = strip_start(strip);
        int32_t pixels[max_picture_colours] = {};
        int32_t present[max_picture_colours];
        int distinct = 0;
        for (int y = l; y <= l + 1; ++y) {
            if (y < 0 || y >= picture_height) continue;
            for (int x = x0; x < x0 + 48 && x < c.muifli.sprite_area_end; ++x) {
                const int id = costs.pixel_colour[y * picture_width + x];
                if (pixels[id]++ == 0) present[distinct++] = id;
            }
        }
        int64_t best = 0;
        bool have_best = false;
        int32_t best_a = -1, best_b = -1;
        for (int32_t a = 15; a >= -1; --a) {
            for (int32_t b = second_high(s, a); b >= second_low(s, a); --b) {
                int64_t sum = 0;
                for (int n = 0; n < distinct; ++n)
                    sum += static_cast<int64_t>(pixels[present[n]]) * costs.area[present[n]][a + 1][b + 1];
                if (!have_best || sum < best) {
                    best = sum;
                    have_best = true;
                    best_a = a;
                    best_b = b;
                }
            }
        }
        store_sprite_pair(c, r * 6 + strip, best_a, best_b);
    }
}

void report_sprite_search(const Settings& s) {
    report_numbered_lines(s, "Searching for best sprite colours: Pr0ncessing line #", "   \n\x1b[A", -1, 199, 2);
    report(s, "\n");
}

void search_sprite_colours(Converter& c, WorkerPool& workers) {
    // Records are independent.
    workers.run_batch(sprite_record_count, [&](int r) { choose_sprite_record(c, r); });
    report_sprite_search(c.settings);
}

namespace {

// What one block of a strip needs while the strip's sprite candidates are
// tried: its candidates, the lane tables of its two lines and their errors.
struct StripBlock {
    BlockCandidates candidates;
    LineLanes top, bottom;
    std::vector<int32_t> top_errors, bottom_errors;
};

// The brute force of one strip, line pair after line pair: each record
// depends on the one before it in the same strip only.
void bruteforce_strip(Converter& c, int strip, std::vector<StripBlock>& blocks) {
    const Settings& s = c.settings;
    const int c0 = strip_start(strip) / 8;
    int block_count = 0;
    while (block_count < 6 && 8 * (c0 + block_count) < c.muifli.sprite_area_end) ++block_count;
    for (int L = 0; L < picture_height; L += 2) {
        const int p = L / 2;  // the line pair, and the record that covers line L
        const int r = p + 1;  // the record decided here: lines L + 1 and L + 2
        int32_t prev[2] = {0, 0};
        bool prev_decided = true;
        if (L > 0) {
            prev[0] = c.muifli.frame_buffers[0].frame_sprite_colour[p * 6 + strip];
            prev[1] = c.muifli.frame_buffers[1].frame_sprite_colour[p * 6 + strip];
            prev_decided = !(prev[0] == -1 && prev[1] == -1);
        }
        for (int n = 0; n < block_count; ++n) {
            StripBlock& b = blocks[static_cast<size_t>(n)];
            block_candidates(c, p, c0 + n, b.candidates);
            b.top_errors.resize(static_cast<size_t>(b.candidates.total) + 3);
            b.bottom_errors.resize(static_cast<size_t>(b.candidates.total) + 3);
            prepare_line(c, 8 * (c0 + n), L, b.candidates, b.top);
            prepare_line(c, 8 * (c0 + n), L + 1, b.candidates, b.bottom);
            if (prev_decided) line_errors(b.top, b.candidates, prev[0], prev[1], b.top_errors.data());
        }
        auto in_strip_census = [&](int32_t colour) {
            if (colour < 0) return true;
            for (int cb = c0; cb < c0 + 6; ++cb)
                if (c.colours.block_colour_count[p][cb][colour] > 0) return true;
            return false;
        };

        int64_t best = 0;
        bool have_best = false, tie_taken = false;
        int32_t best_a = -1, best_b = -1;
        for (int32_t a = 15; a >= -1; --a) {
            if (!in_strip_census(a)) continue;
            for (int32_t b = second_high(s, a); b >= second_low(s, a); --b) {
                if (!in_strip_census(b)) continue;
                int64_t total = 0;
                bool all_tied = true;
                for (int n = 0; n < block_count; ++n) {
                    StripBlock& block = blocks[static_cast<size_t>(n)];
                    if (!prev_decided) line_errors(block.top, block.candidates, a, b, block.top_errors.data());
                    line_errors(block.bottom, block.candidates, a, b, block.bottom_errors.data());
                    // The block's best error, and whether a candidate met
                    // the best found before it.
                    int32_t block_best = 0;
                    bool tie = false;
                    for (int k = 0; k < block.candidates.total; ++k) {
                        const int32_t e =
                            block.top_errors[static_cast<size_t>(k)] + block.bottom_errors[static_cast<size_t>(k)];
                        if (k == 0 || e < block_best) block_best = e;
                        else if (e == block_best) tie = true;
                    }
                    total += block_best;
                    all_tied = all_tied && tie;
                }
                if (!have_best || total < best) {
                    best = total;
                    have_best = true;
                    best_a = a;
                    best_b = b;
                }
                // A candidate of equal total whose blocks all had equal
                // alternatives is taken once.
                if (total == best && all_tied && !tie_taken) {
                    best_a = a;
                    best_b = b;
                    tie_taken = true;
                }
            }
        }
        if (best_a == -1) best_a = best_b;
        if (best_b == -1) best_b = best_a;
        store_sprite_pair(c, r * 6 + strip, best_a, best_b);
    }
}

}  // namespace

void bruteforce_sprite_colours(Converter& c, WorkerPool& workers) {
    // The strips never read one another's records.
    workers.run_batch(strip_count, [&](int strip) {
        if (strip_start(strip) >= c.muifli.sprite_area_end) return;
        std::vector<StripBlock> blocks(6);
        bruteforce_strip(c, strip, blocks);
    });
    report_numbered_lines(c.settings, "Searching for best sprite colours: Pr0ncessing line #", "   \n\x1b[A", 0,
                          picture_height - 2, 2);
    report(c.settings, "\n");
}

}  // namespace kolvane
