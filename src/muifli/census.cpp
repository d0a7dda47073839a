// Which palette colours each block needs: every pixel votes for the two
// colours of its nearest allowed mix. The ink, paper and sprite searches
// skip colours that no pixel of a block asks for.
#include <cstring>

#include "colour/colour.h"
#include "core/worker_pool.h"
#include "muifli/muifli.h"
#include "muifli/pair_costs.h"

namespace kolvane {

void count_block_colours(Converter& c, WorkerPool& workers) {
    const PairCosts& costs = c.muifli.costs;
    // The nearest mix of each colour of the picture: the first of the
    // smallest distance in table order.
    int nearest[max_picture_colours];
    for (int id = 0; id < costs.colour_count; ++id) {
        int32_t best_distance = 0;
        for (int i = 0; i < c.settings.mix_count; ++i) {
            const int32_t d = mix_distance_to(c, costs.rgb[id], mix_table[i].first, mix_table[i].second);
            if (i == 0 || d < best_distance) {
                nearest[id] = i;
                best_distance = d;
            }
        }
    }
    // Line pairs count apart; each writes its own row of the table, which
    // thereby needs no clearing before.
    workers.run_batch(picture_height / 2, [&](int p) {
        int32_t count[40][16] = {};
        for (int y = 2 * p; y < 2 * p + 2; ++y) {
            for (int x = 0; x < picture_width; ++x) {
                const ColourMix& m = mix_table[nearest[costs.pixel_colour[y * picture_width + x]]];
                count[x >> 3][m.first] += 1;
                count[x >> 3][m.second] += 1;
            }
        }
        // Line-pair rows: row p counts the blocks (p, 0..39).
        std::memcpy(c.colours.block_colour_count[p], count, sizeof count);
    });
    for (int y = 0; y < picture_height; ++y)
        report(c.settings, "Searching for used colors per block: Pr0ncessing line #%d\n\x1b[A", y);
    report(c.settings, "\n");
}

}  // namespace kolvane
