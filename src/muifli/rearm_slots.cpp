// The sprites run three times down the screen; their third run needs a
// new Y coordinate for each of the seven sprites, written while line pairs
// 61..81 are shown. The display code has no time for extra writes there,
// so each one takes the place of a sprite colour write that repeats the
// colour its register already holds.
#include "muifli/muifli.h"

namespace kolvane {

void find_rearm_slots(Converter& c) {
    for (int f = 0; f < 2; ++f) {
        const uint8_t* record = c.muifli.frame_buffers[f].frame_sprite_record;
        uint8_t* line = c.muifli.rearm_line[f];
        uint8_t* offset = c.muifli.rearm_offset[f];
        int e = 0;
        // Strip 5's write also selects the screen, so it is never free.
        for (int k = 0; k <= 4; ++k) {
            for (int r = 62; r <= 82; ++r) {
                if (record[r * 6 + k] == record[(r - 1) * 6 + k] && e <= 6) {
                    line[e] = static_cast<uint8_t>(r);
                    // The colour's immediate lies at byte 6 + 5k of the
                    // record's block of display code.
                    offset[e] = static_cast<uint8_t>(6 + 5 * k);
                    ++e;
                }
            }
        }
    }
}

}  // namespace kolvane
