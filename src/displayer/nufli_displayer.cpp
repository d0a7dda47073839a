// Copies the assembled displayer into a .nuf memory image.
#include "displayer/nufli_displayer.h"

#include "displayer/nufli_displayer_layout.h"

namespace kolvane {

void copy_nufli_displayer(uint8_t* image_at_2000) {
    copy_regions(nufli_displayer::regions, image_at_2000, nufli_displayer::image_start);
}

}  // namespace kolvane
