// The default MUIFLI conversion's steps, one line pair per task. A line
// pair's census, block colours and rendering read no other line pair's,
// and its blocks need only the two sprite records around it: so the
// workers meet once, not after every step, and the line pairs of a slow
// step mix with those of a fast one.
#include <array>
#include <atomic>

#include "core/worker_pool.h"
#include "muifli/muifli.h"

namespace kolvane {

void search_and_render(Converter& c, WorkerPool& workers) {
    // Task p chooses record p + 1 (task 0 record 0 too) first, then needs
    // record p from the task before it, which started earlier.
    std::array<std::atomic<int>, sprite_record_count> chosen{};
    workers.run_batch(picture_height / 2, [&](int p) {
        if (p == 0) {
            choose_sprite_record(c, 0);
            chosen[0].store(1, std::memory_order_release);
        }
        choose_sprite_record(c, p + 1);
        chosen[static_cast<size_t>(p + 1)].store(1, std::memory_order_release);
        count_line_pair_colours(c, p);
        wait_until_at_least(chosen[static_cast<size_t>(p)], 1);
        choose_line_pair_colours(c, p);
        render_lines(c, 2 * p, 2 * p + 2);
    });
    report_block_census(c.settings);
    report_sprite_search(c.settings);
    report_block_colours(c);
    report_rendering(c);
}

}  // namespace kolvane
