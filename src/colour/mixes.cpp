// The 81 allowed colour mixes, quantisation of the working picture to them,
// and the per-pixel analysis that the NUFLI converter looks up.
#include "colour/colour.h"
#include "colour/distance_lanes.h"
#include "colour/nearest_mix.h"
#include "core/worker_pool.h"

namespace kolvane {

// The allowed pairs; their order decides ties. 0/11 stands twice (16, 55).
const ColourMix mix_table[mix_table_size] = {
    {2, 10}, {2, 5},  {11, 10}, {11, 5},  {9, 6},   {2, 11},  {8, 4},   {12, 14}, {10, 5},  {15, 3},
    {7, 13}, {12, 10}, {12, 5}, {14, 5},  {14, 10}, {0, 9},   {0, 11},  {9, 2},   {9, 11},  {6, 11},
    {6, 2},  {2, 8},  {2, 4},   {11, 8},  {11, 4},  {8, 12},  {8, 14},  {4, 12},  {4, 14},  {8, 10},
    {8, 5},  {4, 10}, {4, 5},   {12, 15}, {12, 3},  {14, 15}, {14, 3},  {10, 15}, {10, 3},  {5, 15},
    {5, 3},  {15, 7}, {15, 13}, {3, 7},   {3, 13},  {7, 1},   {13, 1},  {9, 8},   {9, 4},   {6, 8},
    {6, 4},  {15, 1}, {3, 1},   {0, 6},   {0, 2},   {0, 11},  {2, 12},  {9, 12},  {2, 14},  {11, 12},
    {11, 14}, {10, 7}, {10, 13}, {5, 7},  {5, 13},  {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},
    {5, 5},  {6, 6},  {7, 7},   {8, 8},   {9, 9},   {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14},
    {15, 15},
};

void set_up_mixes(const Settings& s, ColourModel& model) {
    const Palette& d = s.dest_palette;
    for (auto& row : model.mix_index)
        for (int32_t& v : row) v = -1;
    for (int i = 0; i < s.mix_count; ++i) {
        const ColourMix m = mix_table[i];
        model.mix_red[i] = (d.colour[m.first][0] + d.colour[m.second][0]) / 2;
        model.mix_green[i] = (d.colour[m.first][1] + d.colour[m.second][1]) / 2;
        model.mix_blue[i] = (d.colour[m.first][2] + d.colour[m.second][2]) / 2;
        model.mix_index[m.first][m.second] = i;
        model.mix_index[m.second][m.first] = i;
    }
}

void quantise_picture(const Settings& s, const RgbPicture& from, RgbPicture& to, WorkerPool& workers) {
    // The candidates are matched in the source palette and written in the
    // destination palette, so quantisation also transcodes the picture.
    // Only the mixes that may be chosen, in table order (ties go to the
    // earliest).
    MixCandidates m;
    m.count = 0;
    for (int i = 0; i < s.mix_count; ++i) {
        const ColourMix mix = mix_table[i];
        if (s.solid_only != 0 && mix.first != mix.second) continue;
        const int32_t(&src)[16][3] = s.source_palette.colour;
        const int32_t(&dest)[16][3] = s.dest_palette.colour;
        m.red[m.count] = static_cast<float>((src[mix.first][0] + src[mix.second][0]) / 2);
        m.green[m.count] = static_cast<float>((src[mix.first][1] + src[mix.second][1]) / 2);
        m.blue[m.count] = static_cast<float>((src[mix.first][2] + src[mix.second][2]) / 2);
        for (int ch = 0; ch < 3; ++ch)
            m.written[m.count][ch] = static_cast<uint8_t>((dest[mix.first][ch] + dest[mix.second][ch]) / 2);
        ++m.count;
    }
    // Each pixel is decided from its own value alone: the first candidate
    // of the smallest colour_distance.
    run_over_lines(workers, [&](int first_line, int end_line) {
        const int at = first_line * picture_row_bytes;
        quantise_pixels(m, from.bytes + at, to.bytes + at, (end_line - first_line) * picture_width);
    });
}

namespace {

void analyse_span(const ColourLanes& lanes, const RgbPicture& working, ColourModel& m, int y, int x_first, int x_end) {
    const int32_t* previous = nullptr;
    int previous_nearest = 0;
    for (int x = x_first; x < x_end; ++x) {
        const uint8_t* rgb = working.bytes + y * picture_row_bytes + x * 3;
        int32_t* dist = m.pixel_colour_distance[y * picture_width + x];
        int nearest = 0;
        if (previous != nullptr && rgb[0] == rgb[-3] && rgb[1] == rgb[-2] && rgb[2] == rgb[-1]) {
            for (int k = 0; k < 16; ++k) dist[k] = previous[k];
            nearest = previous_nearest;
        } else {
            all_lane_distances(lanes, rgb, dist);
            for (int k = 1; k < 16; ++k)
                if (dist[k] < dist[nearest]) nearest = k;
        }
        m.block_colour_count[y][x / 8][nearest] += 1;
        previous = dist;
        previous_nearest = nearest;
    }
}

}  // namespace

void analyse_pixel_colours(const Settings& s, const RgbPicture& working, ColourModel& m, WorkerPool& workers) {
    ColourLanes lanes;
    set_colour_lanes(lanes, s.dest_palette.colour, 16);
    // Lines are independent; runs of one colour reuse the distances.
    run_over_lines(workers, [&](int first_line, int end_line) {
        for (int y = first_line; y < end_line; ++y) analyse_span(lanes, working, m, y, 0, picture_width);
    });
}

void analyse_pixel_span(const Settings& s, const RgbPicture& working, ColourModel& m, int y, int x_first, int x_end) {
    ColourLanes lanes;
    set_colour_lanes(lanes, s.dest_palette.colour, 16);
    analyse_span(lanes, working, m, y, x_first, x_end);
}

}  // namespace kolvane
