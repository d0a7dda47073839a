// Error-diffusion quantisation (--dither). Instead of mapping every pixel to
// its nearest allowed mix on its own, the part of the colour that the chosen
// mix could not show is handed on to the neighbours not yet visited, so that
// areas keep their average colour: a grey between two C64 greys becomes a
// fine pattern of both instead of a flat wrong grey.
//
// The candidates are those of plain quantisation (the solid mixes when only
// solid colours are allowed, else all allowed mixes), matched in the source
// palette and written in the destination palette. Errors are carried in
// linear light, where light adds up as the eye averages it; the nearest
// candidate is the one with the smallest CIELAB difference. A colour that no
// blend of the candidates can show (a bright orange on the C64) is first
// moved to the nearest-looking one that can be shown.
#include <algorithm>
#include <memory>

#include "colour/colour.h"
#include "colour/dither_pass.h"
#include "colour/gamut.h"
#include "colour/perceptual.h"
#include "core/worker_pool.h"

namespace kolvane {

namespace {

// The working area of the dither step: the hull of the candidates with its
// mapping. Taken from the heap when the step runs (once per conversion), so
// that conversions without --dither do not carry it.
struct DitherArea {
    GamutMap gamut_map;
};

}  // namespace

void begin_dither(const Settings& s, Pictures& pictures, WorkerPool& workers, double widest_mix, DitherPass& pass) {
    DitherCandidate (&candidate)[mix_table_size] = pass.candidate;
    bool drawn[mix_table_size];  // may be written into the working picture
    int& count = pass.count;
    count = 0;
    double (&low)[3] = pass.low;
    double (&high)[3] = pass.high;
    for (int ch = 0; ch < 3; ++ch) {
        low[ch] = 1.0;
        high[ch] = 0.0;
    }
    Lab solid_lab[16];
    for (int k = 0; k < 16; ++k) {
        const int32_t* rgb = s.source_palette.colour[k];
        solid_lab[k] = linear_to_lab(srgb_to_linear(rgb[0]), srgb_to_linear(rgb[1]), srgb_to_linear(rgb[2]));
    }
    for (int i = 0; i < s.mix_count; ++i) {
        const ColourMix m = mix_table[i];
        if (s.solid_only != 0 && m.first != m.second) continue;
        drawn[count] = delta_e_squared(solid_lab[m.first], solid_lab[m.second]) <= widest_mix * widest_mix;
        DitherCandidate& k = candidate[count++];
        k.solid = m.first == m.second;
        for (int ch = 0; ch < 3; ++ch) {
            const int32_t src = (s.source_palette.colour[m.first][ch] + s.source_palette.colour[m.second][ch]) / 2;
            k.linear[ch] = srgb_to_linear(src);
            k.written[ch] = static_cast<uint8_t>(
                (s.dest_palette.colour[m.first][ch] + s.dest_palette.colour[m.second][ch]) / 2);
            low[ch] = std::min(low[ch], k.linear[ch]);
            high[ch] = std::max(high[ch], k.linear[ch]);
        }
        k.lab = linear_to_lab(k.linear[0], k.linear[1], k.linear[2]);
    }
    pass.lines_done = picture_height;
    if (count == 0) return;
    pass.lines_done = 0;

    // The hull is found fastest from the solid colours first: the mixes lie
    // nearly all inside it.
    double hull_points[mix_table_size][3];
    int hull_count = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < count; ++k)
            if (candidate[k].solid == (pass == 0)) {
                for (int ch = 0; ch < 3; ++ch) hull_points[hull_count][ch] = candidate[k].linear[ch];
                ++hull_count;
            }
    const std::unique_ptr<DitherArea> area(new DitherArea);  // a failure ends in "out of memory"
    GamutMap& gamut_map = area->gamut_map;
    // The aims stay in the record: the NUFLI rendering dithers against them.
    auto& aim = pictures.dither_aim;
    set_up_gamut(gamut_map, hull_points, hull_count);
    prepare_gamut(gamut_map, pictures.working_picture.bytes, pixel_count, workers);
    run_over_lines(workers, [&](int first, int end) {
        for (int i = first * picture_width; i < end * picture_width; ++i)
            gamut_target(gamut_map, pictures.working_picture.bytes + 3 * i, aim[i]);
    });

    // The candidates' CIELAB values side by side, so that the distances to
    // all of them are computed in one vectorised sweep; the padding is far
    // away from every colour, and so are the candidates not drawn.
    pass.padded = (count + DitherPass::lanes - 1) / DitherPass::lanes * DitherPass::lanes;
    for (int k = 0; k < pass.padded; ++k) {
        const bool used = k < count && drawn[k];
        pass.cand_l[k] = used ? static_cast<float>(candidate[k].lab.l) : 1e6f;
        pass.cand_a[k] = used ? static_cast<float>(candidate[k].lab.a) : 1e6f;
        pass.cand_b[k] = used ? static_cast<float>(candidate[k].lab.b) : 1e6f;
    }

    // The error is spread inside the loaded picture only: a smaller picture
    // sits in the top-left corner on black, and that black must stay black.
    pass.width = std::clamp(pictures.input_width, 0, picture_width);
    pass.height = std::clamp(pictures.input_height, 0, picture_height);
    for (DitherErrorLine& line : pass.lines)
        for (auto& e : line.e) e[0] = e[1] = e[2] = 0.0;
}

void dither_lines(Pictures& pictures, DitherPass& pass, int end_line) {
    const auto& aim = pictures.dither_aim;
    const DitherCandidate* candidate = pass.candidate;
    const double *low = pass.low, *high = pass.high;
    const int width = pass.width, height = pass.height, padded = pass.padded;
    constexpr int lanes = DitherPass::lanes;
    const float *cand_l = pass.cand_l, *cand_a = pass.cand_a, *cand_b = pass.cand_b;
    alignas(32) float distance[mix_table_size + lanes];
    DitherErrorLine* lines = pass.lines;
    for (int y = pass.lines_done; y < end_line; ++y) {
        const bool inside_rows = y < height;
        DitherErrorLine& here = lines[y & 1];
        DitherErrorLine& below = lines[(y + 1) & 1];
        for (auto& e : below.e) e[0] = e[1] = e[2] = 0.0;
        const bool last_row = y + 1 >= height;

        // Serpentine order: even lines left to right, odd lines right to left,
        // so that the error does not drift to one side.
        const int step = (y & 1) ? -1 : 1;
        for (int n = 0; n < picture_width; ++n) {
            const int x = step > 0 ? n : picture_width - 1 - n;
            const bool diffused = inside_rows && x < width;
            uint8_t* p = pictures.working_picture.bytes + y * picture_row_bytes + x * 3;
            double want[3] = {aim[y * picture_width + x][0], aim[y * picture_width + x][1],
                              aim[y * picture_width + x][2]};
            // The colour plus the error carried here, kept inside the range of
            // the candidates: what no candidate can reach is not carried on,
            // so the error stays bounded and cannot run away.
            if (diffused)
                for (int ch = 0; ch < 3; ++ch) want[ch] = std::clamp(want[ch] + here.e[x + 1][ch], low[ch], high[ch]);
            const Lab lab = linear_to_lab(want[0], want[1], want[2]);
            const float l = static_cast<float>(lab.l), a = static_cast<float>(lab.a), b = static_cast<float>(lab.b);
            for (int k = 0; k < padded; ++k) {
                const float dl = cand_l[k] - l, da = cand_a[k] - a, db = cand_b[k] - b;
                distance[k] = dl * dl + da * da + db * db;
            }
            // The first candidate at the smallest distance wins: find the
            // smallest distance lane-wise, then its first place.
            float lane_min[lanes];
            for (int j = 0; j < lanes; ++j) lane_min[j] = distance[j];
            for (int k = lanes; k < padded; k += lanes)
                for (int j = 0; j < lanes; ++j) lane_min[j] = std::min(lane_min[j], distance[k + j]);
            float smallest = lane_min[0];
            for (int j = 1; j < lanes; ++j) smallest = std::min(smallest, lane_min[j]);
            int best = 0;
            while (distance[best] != smallest) ++best;
            const DitherCandidate& chosen = candidate[best];
            for (int ch = 0; ch < 3; ++ch) p[ch] = chosen.written[ch];
            if (!diffused) continue;

            // Floyd-Steinberg weights: 7/16 ahead, 3/16 below behind,
            // 5/16 below, 1/16 below ahead. Shares that would fall outside
            // the picture are dropped, not wrapped to the other side.
            const bool ahead_inside = step > 0 ? x + 1 < width : x > 0;
            const bool behind_inside = step > 0 ? x > 0 : x + 1 < width;
            for (int ch = 0; ch < 3; ++ch) {
                const double e = want[ch] - chosen.linear[ch];
                if (ahead_inside) here.e[x + 1 + step][ch] += e * (7.0 / 16.0);
                if (last_row) continue;
                if (behind_inside) below.e[x + 1 - step][ch] += e * (3.0 / 16.0);
                below.e[x + 1][ch] += e * (5.0 / 16.0);
                if (ahead_inside) below.e[x + 1 + step][ch] += e * (1.0 / 16.0);
            }
        }
        pass.lines_done = y + 1;
        if (pass.lines_ready) pass.lines_ready->store(y + 1, std::memory_order_release);
    }
    // Also when there was nothing to do.
    if (pass.lines_ready) pass.lines_ready->store(pass.lines_done, std::memory_order_release);
}

void dither_picture(const Settings& s, Pictures& pictures, WorkerPool& workers, double widest_mix) {
    const std::unique_ptr<DitherPass> pass(new DitherPass);  // a failure ends in "out of memory"
    begin_dither(s, pictures, workers, widest_mix, *pass);
    dither_lines(pictures, *pass, picture_height);
}

}  // namespace kolvane
