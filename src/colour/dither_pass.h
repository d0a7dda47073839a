// Error-diffusion quantisation (--dither) in two steps, for a converter that
// starts on the first lines while the diffusion, which is sequential from
// the top line down, is still at work further below.
#pragma once

#include <atomic>
#include <cstdint>

#include "colour/colour.h"
#include "colour/perceptual.h"

namespace kolvane {

struct DitherCandidate {
    double linear[3];    // source-palette colour of the mix, linear light
    Lab lab;
    uint8_t written[3];  // destination-palette colour of the mix
    bool solid;
};

// The error carried into one line, with a spare pixel at each end so that the
// kernel needs no bounds tests; the spare pixels are never read back.
struct DitherErrorLine {
    double e[picture_width + 2][3];
};

// The diffusion between its steps: the candidates, and the error carried
// into the next two lines.
struct DitherPass {
    static constexpr int lanes = 8;
    DitherCandidate candidate[mix_table_size];
    int count = 0;
    double low[3], high[3];  // the range of the candidates, linear light
    // The candidates' CIELAB values side by side, padded to whole lanes.
    alignas(32) float cand_l[mix_table_size + lanes], cand_a[mix_table_size + lanes], cand_b[mix_table_size + lanes];
    int padded = 0;
    int width = 0, height = 0;  // the loaded picture, where the error spreads
    DitherErrorLine lines[2];
    int lines_done = 0;  // lines of the working picture written
    // When set, also told the lines done after each line, for readers on
    // other threads (release: the line's pixels are written before).
    std::atomic<int>* lines_ready = nullptr;
};

// The candidates, the gamut mapping and the aims (in p.dither_aim), with
// widest_mix as for dither_picture.
void begin_dither(const Settings& s, Pictures& p, WorkerPool& workers, double widest_mix, DitherPass& pass);
// Diffuses the lines from pass.lines_done up to end_line - 1 into the
// working picture.
void dither_lines(Pictures& p, DitherPass& pass, int end_line);

}  // namespace kolvane
