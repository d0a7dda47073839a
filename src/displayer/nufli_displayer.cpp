// Placeholder until the assembled displayer is embedded: copies nothing.
#include "displayer/nufli_displayer.h"

namespace kolvane {

void copy_nufli_displayer(uint8_t*) {}

}  // namespace kolvane
