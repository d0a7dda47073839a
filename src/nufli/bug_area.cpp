// The FLI-bug area (x 0..23): not built yet.
#include "nufli/nufli.h"

namespace kolvane {

uint64_t convert_bug_area(Converter&) { fatal("--flibug is not available yet.\n"); }

}  // namespace kolvane
