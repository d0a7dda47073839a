// Which palette colours each block needs: every pixel votes for the two
// colours of its nearest allowed mix. The ink, paper and sprite searches
// skip colours that no pixel of a block asks for.
#include <cstring>

#include "colour/colour.h"
#include "core/worker_pool.h"
#include "muifli/muifli.h"
#include "muifli/pair_costs.h"

namespace kolvane {

void count_line_pair_colours(Converter& c, int p) {
    const PairCosts& costs = c.muifli.costs;
    // build_pair_costs found the nearest mix of each colour of the picture.
    const int32_t* nearest = costs.nearest_mix;
    int32_t count[40][16] = {};
    for (int y = 2 * p; y < 2 * p + 2; ++y) {
        for (int x = 0; x < picture_width; ++x) {
            const ColourMix& m = mix_table[nearest[costs.pixel_colour[y * picture_width + x]]];
            count[x >> 3][m.first] += 1;
            count[x >> 3][m.second] += 1;
        }
    }
    // Line-pair rows: row p counts the blocks (p, 0..39), written whole, so
    // that the table needs no clearing before.
    std::memcpy(c.colours.block_colour_count[p], count, sizeof count);
}

void report_block_census(const Settings& s) {
    report_numbered_lines(s, "Searching for used colors per block: Pr0ncessing line #", "\n\x1b[A", 0,
                          picture_height - 1, 1);
    report(s, "\n");
}

void count_block_colours(Converter& c, WorkerPool& workers) {
    // Line pairs count apart.
    workers.run_batch(picture_height / 2, [&](int p) { count_line_pair_colours(c, p); });
    report_block_census(c.settings);
}

}  // namespace kolvane
