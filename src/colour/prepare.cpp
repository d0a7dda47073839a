// Picture preparation (-p): not built yet.
#include "colour/colour.h"

namespace kolvane {

void prepare_picture(Converter&) { fatal("picture preparation (-p) is not available yet.\n"); }

}  // namespace kolvane
