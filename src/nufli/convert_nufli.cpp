// The NUFLI pipeline: not built yet.
#include "nufli/nufli.h"

namespace kolvane {

void convert_nufli(Converter&) { fatal("the output type nufli is not available yet; use --otype bmp.\n"); }

}  // namespace kolvane
