// The pixel codes with --dither: error diffusion through the colour pairs
// each pixel can actually show.
//
// The quantiser's dither is made without knowing the format: a block
// offers only its inks and papers and its strip's sprite colours, one
// sprite bit covers a pair of pixels, and only the allowed mixes may be
// shown. Picking the codes nearest to that dither loses much of what the
// dither won. Here every pixel pair is decided once more by error
// diffusion against the colours the dither aimed at, among the looks its
// block can show, so that what a block cannot show is carried into its
// neighbours, across block and strip edges.
//
// A pair is decided as the two frames show it: for each look (the two
// pixels' perceived colours), the first pixel in the line's direction
// takes its colour, hands its share of the error to the second, and the
// second takes its colour; the smallest summed difference wins (the first
// look on a tie). The order is serpentine and one thread's, so the result
// does not depend on the number of workers.
#include <algorithm>

#include "core/worker_pool.h"
#include "core/zeroed_memory.h"
#include "muifli/dither_looks.h"
#include "muifli/pair_costs.h"

namespace kolvane {

namespace {

// The error carried into one line, with a spare pixel at each end so that
// the kernel needs no bounds tests; the spare pixels are never read back.
struct ErrorLine {
    double e[picture_width + 2][3];
};

struct Diffusion {
    Converter& c;
    const DitherFrame& frame;
    DitherTables& tables;  // the values of the pixels are stored for the refinement
    const MuifliDitherTables& t;
    ErrorLine lines[2];
    // The code tables of the block line that store_plain_codes last saw:
    // the four pairs of a block line come one after the other.
    int plain_block_line = -1;
    BlockLineCodes plain_codes;

    bool inside(int x, int y) const { return frame.inside(x, y); }

    // The colour pixel (x, y) should show: its aim plus the error carried
    // to it, kept within reach.
    void want(int x, int y, const double carried[3], double out[3]) const {
        const double* aim = c.pictures.dither_aim[y * picture_width + x];
        for (int ch = 0; ch < 3; ++ch) out[ch] = std::clamp(aim[ch] + carried[ch], frame.low[ch], frame.high[ch]);
    }

    float cost(int p, const double want[3], int mix) const {
        const Vec4 v = vec(want) - t.lanes[mix];
        return dot(v, apply(tables.metric[p], v));
    }
};

// The codes of the plain rendering, for pairs that are not dithered.
void store_plain_codes(Diffusion& d, int x, int y) {
    Converter& c = d.c;
    const int block_line = y * 40 + (x >> 3);
    if (d.plain_block_line != block_line) {
        d.plain_codes = block_line_codes(c, block_line_colours(c, y, x >> 3));
        d.plain_block_line = block_line;
    }
    const CodeChoice choice = table_code_pair(c, x, y, d.plain_codes);
    const CodePair codes{choice.first, choice.second};
    store_pair_codes(c, y * picture_width + x, codes);
    const ShownMixes shown = shown_mixes(c, x, y, codes);
    for (int i = 0; i < 2; ++i) d.tables.value[y * picture_width + x + i] = d.t.lanes[shown.mix[i]];
}

// Decides the pair (x, x + 1) of line y, walked in direction step.
void diffuse_pair(Diffusion& d, int x, int y, int step) {
    const PairLooks& looks = looks_at(d.t, x, y);
    if (looks.count == 0) {
        // Nothing the pair may show: as without --dither, and no error.
        store_plain_codes(d, x, y);
        return;
    }
    ErrorLine& here = d.lines[y & 1];
    ErrorLine& below = d.lines[(y + 1) & 1];
    const int first = step > 0 ? x : x + 1;
    const int second = step > 0 ? x + 1 : x;
    const int at_first = step > 0 ? 0 : 1;
    const bool first_inside = d.inside(first, y), second_inside = d.inside(second, y);
    const double none[3] = {0.0, 0.0, 0.0};

    double want_first[3];
    d.want(first, y, first_inside ? here.e[first + 1] : none, want_first);

    // What the second pixel should show depends on the first one's colour
    // (7/16 of its error comes along): worked out for every colour the
    // first can take before the looks are compared, with that colour's
    // cost.
    const int p_first = y * picture_width + first, p_second = y * picture_width + second;
    double want_second[max_pixel_colours][3];
    float first_cost[max_pixel_colours];
    for (int slot = 0; slot < looks.mix_count[at_first]; ++slot) {
        const int m = looks.mix[at_first][slot];
        first_cost[slot] = first_inside ? d.cost(p_first, want_first, m) : 0.0f;
        double carried[3] = {0.0, 0.0, 0.0};
        if (second_inside)
            for (int ch = 0; ch < 3; ++ch) {
                carried[ch] = here.e[second + 1][ch];
                if (first_inside) carried[ch] += (want_first[ch] - d.t.linear[m][ch]) * (7.0 / 16.0);
            }
        d.want(second, y, carried, want_second[slot]);
    }

    // The second pixel's cost (w - l)^T M (w - l) for its wanted colour w
    // (one per colour of the first) and colour l, from w^T M w, M w and
    // l^T M l.
    const int second_at = 1 - at_first;
    float want_part[max_pixel_colours], colour_part[max_pixel_colours];
    Vec4 want_metric[max_pixel_colours];
    if (second_inside) {
        const Symmetric& m = d.tables.metric[p_second];
        for (int slot = 0; slot < looks.mix_count[at_first]; ++slot) {
            const Vec4 w = vec(want_second[slot]);
            want_metric[slot] = apply(m, w);
            want_part[slot] = dot(w, want_metric[slot]);
        }
        for (int slot = 0; slot < looks.mix_count[second_at]; ++slot) {
            const Vec4& l = d.t.lanes[looks.mix[second_at][slot]];
            colour_part[slot] = dot(l, apply(m, l));
        }
    }
    int chosen = 0;
    float best = 0.0f;
    for (int n = 0; n < looks.count; ++n) {
        const Look& look = looks.look[n];
        const int a = look.slot(at_first), b = look.slot(second_at);
        const float total =
            first_cost[a] +
            (second_inside ? want_part[a] + colour_part[b] - 2.0f * dot(d.t.lanes[look.mix[second_at]], want_metric[a])
                           : 0.0f);
        if (n == 0 || total < best) {
            chosen = n;
            best = total;
        }
    }
    const Look& look = looks.look[chosen];
    store_pair_codes(d.c, y * picture_width + x, look);
    for (int i = 0; i < 2; ++i) d.tables.value[y * picture_width + x + i] = d.t.lanes[look.mix[i]];

    // Floyd-Steinberg weights: 7/16 ahead, 3/16 below behind, 5/16 below,
    // 1/16 below ahead; shares that would leave the area are dropped.
    const double* wants[2] = {want_first, want_second[look.slot(at_first)]};
    const int pixels[2] = {first, second};
    const int mixes[2] = {look.mix[at_first], look.mix[1 - at_first]};
    const bool last_line = y + 1 >= d.frame.y_end;
    for (int i = 0; i < 2; ++i) {
        const int px = pixels[i];
        if (!d.inside(px, y)) continue;
        const bool ahead = d.inside(px + step, y), behind = d.inside(px - step, y);
        for (int ch = 0; ch < 3; ++ch) {
            const double e = wants[i][ch] - d.t.linear[mixes[i]][ch];
            // The first pixel's share for the second is already in its want.
            if (ahead && i == 1) here.e[px + 1 + step][ch] += e * (7.0 / 16.0);
            if (last_line) continue;
            if (behind) below.e[px + 1 - step][ch] += e * (3.0 / 16.0);
            below.e[px + 1][ch] += e * (5.0 / 16.0);
            if (ahead) below.e[px + 1 + step][ch] += e * (1.0 / 16.0);
        }
    }
}

// Most of what the refinement wins comes in its first passes.
constexpr int refine_passes = 2;

}  // namespace

void diffuse_looks(Converter& c, const DitherFrame& frame, DitherTables& tables, const MuifliDitherTables& t) {
    Diffusion d{c, frame, tables, t, {}, -1, {}};
    for (int y = 0; y < picture_height; ++y) {
        for (auto& e : d.lines[(y + 1) & 1].e) e[0] = e[1] = e[2] = 0.0;
        const int step = (y & 1) ? -1 : 1;
        for (int n = 0; n < picture_width / 2; ++n) {
            const int x = step > 0 ? 2 * n : picture_width - 2 - 2 * n;
            if (!d.inside(x, y) && !d.inside(x + 1, y)) store_plain_codes(d, x, y);  // outside the picture
            else diffuse_pair(d, x, y, step);
        }
    }
}

void diffuse_pixel_codes(Converter& c, WorkerPool& workers) {
    // The error spreads inside the loaded picture from x 24: the FLI bug's
    // two fixed colours keep the plain choice.
    DitherFrame frame = dither_frame(c);
    frame.x_first = 24;
    ZeroedTables<DitherTables> tables;
    ZeroedTables<MuifliDitherTables> looks;
    // The refinement judges the blurred result against the blurred photo
    // (with -p against the prepared picture's aims).
    set_up_pixel_metric(c, frame, *tables, !c.settings.prepare_colours, workers);
    set_up_looks(c, *looks, workers);
    // The diffusion is one sequential pass: a helper runs it while the
    // others set up the sums the refinement needs (which it never reads).
    struct Job {
        Converter& c;
        const DitherFrame& frame;
        DitherTables& tables;
        const MuifliDitherTables& looks;
    } job{c, frame, *tables, *looks};
    workers.post_side_job(
        [](void* context) {
            Job& j = *static_cast<Job*>(context);
            diffuse_looks(j.c, j.frame, j.tables, j.looks);
        },
        &job);
    set_up_metric_sums(*tables, workers);
    workers.finish_side_job();
    refine_looks(c, frame, *tables, *looks, refine_passes, workers);
}

}  // namespace kolvane
