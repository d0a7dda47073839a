// The graph of work items that wait for one another: every item runs once,
// never before the items it follows have finished or before the releases
// it waits for have come, whatever the number of workers.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "core/task_graph.h"
#include "core/worker_pool.h"

using namespace kolvane;

namespace {

TEST(TaskGraph, ItemsRunOnceAfterWhatTheyWaitFor) {
    for (int workers : {1, 2, 7}) {
        WorkerPool pool;
        pool.start(workers);
        // A chain of stages over ten columns, each item after its two
        // neighbours of the stage before (like the dithered refinement's
        // bands), plus items released from inside a running one.
        constexpr int stages = 6, columns = 10, released = 5;
        TaskGraph g;
        const int producer = add_item(g, 0);
        int freed[released];
        for (int k = 0; k < released; ++k) freed[k] = add_item(g, 1, 1);
        int item[stages][columns];
        for (int s = 0; s < stages; ++s)
            for (int x = 0; x < columns; ++x) {
                item[s][x] = add_item(g, 2 + s);
                if (s == 0) continue;
                for (int n : {x - 1, x + 1})
                    if (n >= 0 && n < columns) add_follower(g, item[s - 1][n], item[s][x]);
            }
        const int total = static_cast<int>(g.waiting.size());
        std::vector<std::atomic<int>> runs(static_cast<size_t>(total));
        std::vector<std::atomic<int>> finished(static_cast<size_t>(total));
        std::atomic<int> produced{0};
        std::atomic<int> early{0};
        run_task_graph(pool, g, [&](int i) {
            ++runs[static_cast<size_t>(i)];
            if (i == producer) {
                for (int k = 0; k < released; ++k) {
                    produced.store(k + 1);
                    release_item(g, freed[k]);
                }
            }
            for (int k = 0; k < released; ++k)
                if (i == freed[k] && produced.load() <= k) ++early;
            for (int s = 1; s < stages; ++s)
                for (int x = 0; x < columns; ++x) {
                    if (i != item[s][x]) continue;
                    for (int n : {x - 1, x + 1})
                        if (n >= 0 && n < columns && finished[static_cast<size_t>(item[s - 1][n])].load() == 0) ++early;
                }
            finished[static_cast<size_t>(i)].store(1);
        });
        for (int i = 0; i < total; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "item " << i << ", " << workers << " workers";
        EXPECT_EQ(early.load(), 0) << workers << " workers";
    }
}

}  // namespace
