// The final decision with --dither: error diffusion through the colours the
// C64 actually offers at each pixel.
//
// The quantiser's dither is made without knowing the format: a cell offers
// only its ink and paper, the line's sprite colour behind them (one bit for
// a pair of pixels, which a set bitmap bit may hide on one side), and in
// the FLI-bug area the four bug registers. Picking the offered colour
// nearest to that dither loses most of what the dither won. Here the
// pixels are decided once more by error diffusion against the colours the
// dither aimed at, each pixel choosing among its own offered colours, so
// that what a cell cannot show is carried into its neighbours, across cell
// and strip edges, instead of being lost.
//
// Pairs are decided as the hardware shows them: for every allowed pattern
// of the pair, the first pixel (in the line's direction) takes its colour,
// passes its share of the error to the second, and the second takes its
// colour; the pattern with the smallest summed difference wins (the first
// in pattern order on a tie). The order is serpentine and the pass is one
// thread's, so the result does not depend on the number of workers.
#include <algorithm>

#include "core/worker_pool.h"
#include "core/zeroed_memory.h"
#include "nufli/dither_render.h"

namespace kolvane {

namespace {

// The error carried into one line, with a spare pixel at each end so that
// the kernel needs no bounds tests; the spare pixels are never read back.
struct ErrorLine {
    Vec4 e[picture_width + 2];
};

struct Diffusion {
    Converter& c;
    const DitherFrame& colours;
    const DitherTables& tables;
    Vec4 linear[16];
    Vec4 low, high;  // the range a carried error may push a colour to
    ErrorLine lines[2];

    bool inside(int x, int y) const { return colours.inside(x, y); }

    // The colour pixel p should show: its aim plus the error carried to
    // it, kept within reach.
    Vec4 want(int p, const Vec4& carried) const {
        Vec4 v = vec(c.pictures.dither_aim[p]) + carried;
        for (int ch = 0; ch < 3; ++ch) v[ch] = std::clamp(v[ch], low[ch], high[ch]);
        return v;
    }

    // How far colour k looks from what pixel p should show; outside the
    // area, where nothing is judged, the plain distance in linear light.
    float cost(int p, bool inside, const Vec4& want, int k) const {
        const Vec4 v = want - linear[k];
        return inside ? dot(v, apply(tables.metric[p], v)) : dot(v, v);
    }
};

// Decides the pair (x, x + 1) of line y, walked in direction step, from the
// cell's colours; stores its two sources and spreads both pixels' errors.
void diffuse_pair(Diffusion& d, int x, int y, int step, const SourceColours& colours) {
    ErrorLine& here = d.lines[y & 1];
    ErrorLine& below = d.lines[(y + 1) & 1];
    const int first = step > 0 ? x : x + 1;
    const int second = step > 0 ? x + 1 : x;
    const bool first_inside = d.inside(first, y), second_inside = d.inside(second, y);
    const Vec4 none = {0.0f, 0.0f, 0.0f, 0.0f};
    const int p_first = y * picture_width + first, p_second = y * picture_width + second;
    const Vec4 want_first = d.want(p_first, first_inside ? here.e[first + 1] : none);

    int pattern_count;
    const Pattern* patterns = pair_patterns(x < 24, pattern_count);

    // What the second pixel should show depends on the first one's colour
    // (7/16 of its error comes along): worked out, with the first pixel's
    // cost, for every colour the first can take before the patterns are
    // compared.
    Vec4 want_second[16];
    float cost_first[16];
    bool known[16] = {};
    for (int n = 0; n < pattern_count; ++n) {
        const int32_t k = colours.colour[step > 0 ? patterns[n].left : patterns[n].right];
        if (k < 0 || known[k]) continue;
        Vec4 carried = none;
        if (second_inside) {
            carried = here.e[second + 1];
            if (first_inside) carried += (want_first - d.linear[k]) * (7.0f / 16.0f);
        }
        want_second[k] = d.want(p_second, carried);
        cost_first[k] = d.cost(p_first, first_inside, want_first, k);
        known[k] = true;
    }

    int chosen = -1;
    float best = 0.0f;
    for (int n = 0; n < pattern_count; ++n) {
        const int32_t left = patterns[n].left, right = patterns[n].right;
        const int32_t colour_left = colours.colour[left], colour_right = colours.colour[right];
        if (colour_left < 0 || colour_right < 0) continue;
        // Two sources of one colour would be the same look with other bits.
        if (colour_left == colour_right && left != right) continue;
        const int k_first = step > 0 ? colour_left : colour_right;
        const int k_second = step > 0 ? colour_right : colour_left;
        const float total = cost_first[k_first] + d.cost(p_second, second_inside, want_second[k_first], k_second);
        if (chosen < 0 || total < best) {
            chosen = n;
            best = total;
        }
    }

    const int index = y * picture_width + x;
    if (chosen < 0) {
        // No colour at all (the FLI bug without --flibug): black, no error.
        d.c.nufli.pixel_source[index] = no_source;
        d.c.nufli.pixel_source[index + 1] = no_source;
        return;
    }
    const bool bug_area = x < 24;
    const int32_t left = patterns[chosen].left, right = patterns[chosen].right;
    d.c.nufli.pixel_source[index] = normalise_source(left, colours, bug_area);
    d.c.nufli.pixel_source[index + 1] = normalise_source(right, colours, bug_area);

    // Floyd-Steinberg weights: 7/16 ahead, 3/16 below behind, 5/16 below,
    // 1/16 below ahead; shares that would leave the area are dropped.
    const int k_first = colours.colour[step > 0 ? left : right];
    const int k_second = colours.colour[step > 0 ? right : left];
    const Vec4 wants[2] = {want_first, want_second[k_first]};
    const int pixels[2] = {first, second};
    const int ks[2] = {k_first, k_second};
    const bool last_line = y + 1 >= d.colours.y_end;
    for (int i = 0; i < 2; ++i) {
        const int px = pixels[i];
        if (!d.inside(px, y)) continue;
        const bool ahead = d.inside(px + step, y), behind = d.inside(px - step, y);
        const Vec4 e = wants[i] - d.linear[ks[i]];
        // The first pixel's share for the second is already in its want.
        if (ahead && i == 1) here.e[px + 1 + step] += e * (7.0f / 16.0f);
        if (last_line) continue;
        if (behind) below.e[px + 1 - step] += e * (3.0f / 16.0f);
        below.e[px + 1] += e * (5.0f / 16.0f);
        if (ahead) below.e[px + 1 + step] += e * (1.0f / 16.0f);
    }
}

// Most of what the refinement wins comes in its first passes and cell
// steps.
constexpr int refine_passes = 2;
constexpr int cell_steps = 2;

}  // namespace

DitherFrame dither_frame(const Converter& c) {
    DitherFrame d;
    for (int ch = 0; ch < 3; ++ch) {
        d.low[ch] = 1.0;
        d.high[ch] = 0.0;
    }
    for (int v = 0; v < 256; ++v) d.linear_of_byte[v] = static_cast<float>(srgb_to_linear(v));
    for (int k = 0; k < 16; ++k) {
        for (int ch = 0; ch < 3; ++ch) {
            d.linear[k][ch] = srgb_to_linear(c.settings.source_palette.colour[k][ch]);
            d.low[ch] = std::min(d.low[ch], d.linear[k][ch]);
            d.high[ch] = std::max(d.high[ch], d.linear[k][ch]);
        }
        d.lab[k] = linear_to_lab(d.linear[k][0], d.linear[k][1], d.linear[k][2]);
    }
    // The error spreads inside the loaded picture only, and without
    // --flibug not into the FLI bug, which then shows black.
    d.x_first = c.settings.render_flibug ? 0 : 24;
    d.x_end = std::clamp(c.pictures.input_width, 0, picture_width);
    d.y_end = std::clamp(c.pictures.input_height, 0, picture_height);
    return d;
}

void diffuse_sources(Converter& c, const DitherFrame& frame, const DitherTables& tables, const DiffusionHooks* hooks) {
    Diffusion d{c, frame, tables, {}, vec(frame.low), vec(frame.high), {}};
    for (int k = 0; k < 16; ++k) d.linear[k] = vec(frame.linear[k]);
    for (int y = 0; y < picture_height; ++y) {
        if (hooks && hooks->before) hooks->before(hooks->context, y);
        for (Vec4& e : d.lines[(y + 1) & 1].e) e = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
        SourceColours cell[40];
        for (int column = 0; column < 40; ++column) cell[column] = final_colours(c, y, column);
        const int step = (y & 1) ? -1 : 1;
        for (int n = 0; n < picture_width / 2; ++n) {
            const int x = step > 0 ? 2 * n : picture_width - 2 - 2 * n;
            if (!d.inside(x, y) && !d.inside(x + 1, y)) {
                // Outside the picture: as without --dither.
                const PairChoice pair = choose_pair(c, y * picture_width + x, cell[x / 8]);
                c.nufli.pixel_source[y * picture_width + x] = pair.left;
                c.nufli.pixel_source[y * picture_width + x + 1] = pair.right;
                continue;
            }
            diffuse_pair(d, x, y, step, cell[x / 8]);
        }
        if (hooks) hooks->after(hooks->context, y);
    }
}

void render_nufli_dithered(Converter& c, WorkerPool& workers) {
    ZeroedTables<DitherTables> tables;
    const DitherFrame frame = dither_frame(c);
    set_up_pixel_metric(c, frame, *tables, !c.settings.prepare_colours, workers);
    set_up_metric_sums(*tables, workers);
    render_nufli_dithered(c, workers, *tables);
}

void render_nufli_dithered(Converter& c, WorkerPool& workers, DitherTables& tables, bool diffused) {
    diffuse_and_refine(c, dither_frame(c), tables, refine_passes, cell_steps, workers, diffused);
}

}  // namespace kolvane
