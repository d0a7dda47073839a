// Luminance of the destination colours, truncated toward zero. The order of
// the additions (green and red first, then blue) shows in the results.
#include "colour/colour.h"

namespace kolvane {

void compute_dest_luminance(const Palette& p, ColourModel& m) {
    for (int i = 0; i < 16; ++i) {
        double r = p.colour[i][0], g = p.colour[i][1], b = p.colour[i][2];
        double s = (g * 0.59 + r * 0.3) + b * 0.11;
        m.dest_luminance[i] = static_cast<int32_t>(s);
    }
}

}  // namespace kolvane
