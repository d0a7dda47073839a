// The six register writes ("switches") of every display row. By default
// switch j of row k loads the colour of main sprite j + 1 for lines 2k - 1
// and 2k; a switch whose write would change nothing is free for other work:
// the eight writes that re-arm the sprites for their third run, and the
// colour changes of the FLI-bug sprites.
#include "nufli/nufli.h"

namespace kolvane {

void count_free_switches(Converter& c) {
    SwitchTables& t = c.nufli.switches;
    const int32_t* sprite = sprite_colour(c);
    for (int k = 0; k <= 100; ++k) {
        // Row 0 holds the colours loaded before line 0; row k the colours
        // from line 2k - 1 on.
        const int line = k == 0 ? 0 : 2 * k - 1;
        for (int j = 0; j < 6; ++j) {
            const int32_t colour = sprite[line * 6 + j];
            t.value[k][j] = colour < 0 ? 255 : colour;
        }
    }
    t.lower_free = 0;
    for (int k = 0; k <= 100; ++k) {
        int count = 0;
        for (int j = 0; j < 6; ++j) {
            const bool is_free = k == 0 || t.value[k][j] == t.value[k - 1][j] || t.value[k][j] == 255;
            t.free[k][j] = is_free ? 1 : 0;
            count += t.free[k][j];
        }
        t.free_count[k] = count;
        t.free_colour_count[k] = count - t.free[k][0];
        if (k >= rearm_first_row && k <= rearm_last_row) t.lower_free += count;
    }
    if (t.lower_free < rearm_writes) warn_switch_shortage();
}

void warn_switch_shortage() {
    warn("not enough switches for change of spritepointers. This is a serious problem and will make your pic look b0rken.\n");
}

int strip_lower_free(const Converter& c, int j) {
    const int32_t* sprite = c.frames.frame_buffers[0].sprite;
    auto value = [&](int k) {
        const int32_t colour = sprite[(k == 0 ? 0 : 2 * k - 1) * 6 + j];
        return colour < 0 ? 255 : colour;
    };
    int count = 0;
    for (int k = rearm_first_row; k <= rearm_last_row; ++k) count += value(k) == value(k - 1) || value(k) == 255 ? 1 : 0;
    return count;
}

// Takes the highest free switch of row k for the value; false when the row
// has none left.
bool take_free_switch(SwitchTables& t, int k, int32_t value) {
    for (int j = 5; j >= 0; --j) {
        if (t.free[k][j] == 0) continue;
        t.free[k][j] = 0;
        t.value[k][j] = value;
        t.free_count[k] -= 1;
        t.free_colour_count[k] = t.free_count[k] - t.free[k][0];
        return true;
    }
    return false;
}

void place_sprite_rearm(Converter& c) {
    SwitchTables& t = c.nufli.switches;
    // $11, $13, ..., $1F: Y coordinates of sprites 0..7, each set to 212 for
    // the sprites' third run from line 165, between lines 123 and 163.
    int32_t v = 0x11;
    for (int need = 6; need >= 1; --need) {
        for (int k = rearm_last_row; k >= rearm_first_row; --k) {
            if (v > 0x1f) continue;
            if (t.free_count[k] != need) continue;
            take_free_switch(t, k, v);
            v += 2;
        }
    }
}

}  // namespace kolvane
