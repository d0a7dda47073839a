// The NUFLI rendering with --dither: error diffusion through the colours
// each pixel can show, then a refinement of the pixel pairs for the eye.
#pragma once

#include "colour/perceptual.h"
#include "nufli/nufli.h"

namespace kolvane {

// The 16 colours as the dither sees them, and where the error spreads.
struct DitherFrame {
    // Linear light and CIELAB of the source palette: the aims are in its
    // terms, and the result picture shows the same colour numbers in the
    // destination palette.
    double linear[16][3];
    Lab lab[16];
    double low[3], high[3];  // the range a carried error may push a colour to
    // The loaded picture, without the FLI bug unless it is converted.
    int x_first, x_end, y_end;

    bool inside(int x, int y) const { return y < y_end && x >= x_first && x < x_end; }
};

DitherFrame dither_frame(const Converter& c);

// Error diffusion: every pixel's source in pixel_source.
void diffuse_sources(Converter& c, const DitherFrame& frame);

// Revisits every pixel pair `passes` times and switches it to another of
// its allowed patterns where that brings the blurred picture nearer to the
// blurred aims.
void refine_dither(Converter& c, const DitherFrame& frame, int passes, WorkerPool& workers);

}  // namespace kolvane
