// A frame of a .mui file places its screens, sprite data blocks and the
// sprite rows within them as a .nuf file does; the layout functions of the
// NUFLI image are the one source of that.
#include "muifli/mui_layout.h"

#include "nufli/nufli.h"

namespace kolvane {

bool mui_pair_in_upper_bank(int p) { return pair_in_upper_bank(p); }

int mui_pair_screen_number(int p) { return pair_screen_number(p); }

int mui_pair_screen_row_address(int p) { return pair_screen_row_address(p); }

int mui_screen_address(bool upper_bank, int n) { return screen_address(upper_bank, n); }

int mui_sprite_block_address(bool upper_bank, int n, int s) { return sprite_block_address(upper_bank, n, s + 1); }

int mui_sprite_row(int y) { return sprite_data_offset(y); }

}  // namespace kolvane
