// Which palette colours each block needs: every pixel votes for the two
// colours of its nearest allowed mix. The ink, paper and sprite searches
// skip colours that no pixel of a block asks for.
#include "colour/colour.h"
#include "muifli/muifli.h"

namespace kolvane {

void count_block_colours(Converter& c) {
    for (int y = 0; y < picture_height; ++y) {
        report(c.settings, "Searching for used colors per block: Pr0ncessing line #%d\n\x1b[A", y);
        for (int x = 0; x < picture_width; ++x) {
            int best = 0;
            int32_t best_distance = 0;
            for (int i = 0; i < c.settings.mix_count; ++i) {
                const int32_t d = mix_pixel_distance(c, x, y, mix_table[i].first, mix_table[i].second);
                if (i == 0 || d < best_distance) {
                    best = i;
                    best_distance = d;
                }
            }
            // Line-pair rows: row p counts the block (p, x >> 3).
            int32_t* count = c.colours.block_colour_count[y >> 1][x >> 3];
            count[mix_table[best].first] += 1;
            count[mix_table[best].second] += 1;
        }
    }
    report(c.settings, "\n");
}

}  // namespace kolvane
