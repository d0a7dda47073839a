// The sprite colours of every strip and record, for both frames, fixed
// before any ink or paper: by how well the sprite alone would show the
// strip's pixels, or (-b) by the complete ink and paper search of every
// block of the strip for each candidate.
#include "muifli/muifli.h"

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

bool in_census(const Converter& c, int p, int c_block, int32_t colour) {
    return colour < 0 || c.colours.block_colour_count[p][c_block][colour] > 0;
}

// The best ink and paper error of block (p, c) for the given sprites, and
// whether another candidate reached the same error.
struct BlockSearch {
    int32_t error;
    bool tie;
};

BlockSearch search_block(const Converter& c, int p, int c_block, const int32_t first[2], const int32_t second[2]) {
    const Settings& s = c.settings;
    BlockSearch result{0, false};
    bool have_best = false;
    for (int32_t i0 = 15; i0 >= -1; --i0) {
        if (!in_census(c, p, c_block, i0)) continue;
        for (int32_t i1 = s.two_ink ? 15 : i0; i1 >= (s.two_ink ? -1 : i0); --i1) {
            if (!in_census(c, p, c_block, i1)) continue;
            for (int32_t p0 = 15; p0 >= -1; --p0) {
                if (!in_census(c, p, c_block, p0)) continue;
                for (int32_t p1 = s.two_paper ? 15 : p0; p1 >= (s.two_paper ? -1 : p0); --p1) {
                    if (!in_census(c, p, c_block, p1)) continue;
                    const int32_t e = evaluate_block(c, 8 * c_block, 2 * p, i0, i1, p0, p1, first, second,
                                                     have_best ? result.error : -1);
                    if (!have_best || e < result.error) {
                        result.error = e;
                        have_best = true;
                    } else if (e == result.error) {
                        result.tie = true;
                    }
                }
            }
        }
    }
    return result;
}

}  // namespace

void search_sprite_colours(Converter& c) {
    const Settings& s = c.settings;
    for (int l = -1; l <= 199; l += 2) {
        report(c.settings, "Searching for best sprite colours: Pr0ncessing line #%d   \n\x1b[A", l);
        const int r = (l + 1) / 2;
        for (int strip = 0; strip < strip_count && strip_start(strip) < c.muifli.sprite_area_end; ++strip) {
            const int x0 = strip_start(strip);
            int64_t best = 0;
            bool have_best = false;
            int32_t best_a = -1, best_b = -1;
            for (int32_t a = 15; a >= -1; --a) {
                for (int32_t b = second_high(s, a); b >= second_low(s, a); --b) {
                    int64_t sum = 0;
                    for (int y = l; y <= l + 1 && (!have_best || sum <= best); ++y) {
                        if (y < 0 || y >= picture_height) continue;
                        for (int x = x0; x < x0 + 48 && x < c.muifli.sprite_area_end; ++x) sum += pair_distance(c, x, y, a, b);
                    }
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
    report(c.settings, "\n");
}

void bruteforce_sprite_colours(Converter& c) {
    const Settings& s = c.settings;
    for (int L = 0; L < picture_height; L += 2) {
        report(c.settings, "Searching for best sprite colours: Pr0ncessing line #%d   \n\x1b[A", L);
        const int p = L / 2;  // the line pair, and the record that covers line L
        const int r = p + 1;  // the record decided here: lines L + 1 and L + 2
        for (int strip = 0; strip < strip_count && strip_start(strip) < c.muifli.sprite_area_end; ++strip) {
            const int c0 = strip_start(strip) / 8;
            int32_t prev[2] = {0, 0};
            bool prev_decided = true;
            if (L > 0) {
                prev[0] = c.muifli.frame_buffers[0].frame_sprite_colour[p * 6 + strip];
                prev[1] = c.muifli.frame_buffers[1].frame_sprite_colour[p * 6 + strip];
                prev_decided = !(prev[0] == -1 && prev[1] == -1);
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
                    const int32_t second[2] = {a, b};
                    const int32_t first[2] = {prev_decided ? prev[0] : a, prev_decided ? prev[1] : b};
                    int64_t total = 0;
                    bool all_tied = true;
                    for (int cb = c0; cb < c0 + 6 && 8 * cb < c.muifli.sprite_area_end; ++cb) {
                        const BlockSearch block = search_block(c, p, cb, first, second);
                        total += block.error;
                        all_tied = all_tied && block.tie;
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
    report(c.settings, "\n");
}

}  // namespace kolvane
