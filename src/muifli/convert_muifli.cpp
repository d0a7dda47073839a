// The MUIFLI pipeline: not built yet.
#include "muifli/muifli.h"

namespace kolvane {

void convert_muifli(Converter&, WorkerPool&) { fatal("the output type muifli is not available yet; use --otype bmp.\n"); }

}  // namespace kolvane
