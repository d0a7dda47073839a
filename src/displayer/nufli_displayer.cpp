// Copies the assembled displayer into a .nuf memory image.
#include "displayer/nufli_displayer.h"

#include <cstring>

#include "displayer/nufli_displayer_bytes.h"

namespace kolvane {

void copy_nufli_displayer(uint8_t* image_at_2000) {
    constexpr int image_base = 0x2000;
    std::memcpy(image_at_2000 + nufli_displayer_main_address - image_base, nufli_displayer_main,
                nufli_displayer_main_size);
    std::memcpy(image_at_2000 + nufli_displayer_data_address - image_base, nufli_displayer_data,
                nufli_displayer_data_size);
    std::memcpy(image_at_2000 + nufli_displayer_vic_table_address - image_base, nufli_displayer_vic_table,
                nufli_displayer_vic_table_size);
}

}  // namespace kolvane
