// Error-diffusion quantisation: not built yet.
#include "colour/colour.h"

namespace kolvane {

void dither_picture(Converter& c) { quantise_picture(c); }

}  // namespace kolvane
