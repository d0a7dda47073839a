// Work whose parts wait for one another, handed out as the parts become
// ready. Each item waits for a number of releases: one from every item it
// follows when that item has finished, or from a running item that is far
// enough along (release_item). Of the ready items the lowest rank goes
// first. Handing out in a fixed order instead, with each worker waiting in
// the item it took, lets one slow item hold up all the ready ones behind
// it.
//
// The result must not depend on which worker runs an item or when: items
// that share anything wait for one another, and every item writes only its
// own part of the tables.
#pragma once

#include <atomic>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

#include "core/worker_pool.h"

namespace kolvane {

struct TaskGraph {
    std::vector<int> waiting;            // per item: releases still to come
    std::vector<int> rank;               // lower first among the ready ones
    std::vector<std::vector<int>> then;  // released when the item has finished

    // While the graph runs: the ready items by (rank, item), how many there
    // are, and the items not yet finished.
    std::mutex lock;
    std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<std::pair<int, int>>> ready;
    std::atomic<int> queued{0};
    std::atomic<int> left{0};
};

// A new item, waiting for `releases` releases besides those of the items
// it follows.
inline int add_item(TaskGraph& g, int rank, int releases = 0) {
    g.waiting.push_back(releases);
    g.rank.push_back(rank);
    g.then.emplace_back();
    return static_cast<int>(g.waiting.size()) - 1;
}

// `later` waits for `earlier` to finish.
inline void add_follower(TaskGraph& g, int earlier, int later) {
    g.then[static_cast<size_t>(earlier)].push_back(later);
    ++g.waiting[static_cast<size_t>(later)];
}

// One of the releases `item` waits for; under the graph's lock.
inline void release_locked(TaskGraph& g, int item, int& woken) {
    if (--g.waiting[static_cast<size_t>(item)] > 0) return;
    g.ready.push({g.rank[static_cast<size_t>(item)], item});
    ++woken;
}

// A release from a running item.
inline void release_item(TaskGraph& g, int item) {
    int woken = 0;
    {
        std::lock_guard<std::mutex> hold(g.lock);
        release_locked(g, item, woken);
        // Counted while the lock is held, so that queued never falls below
        // the ready items a worker may find.
        if (woken) g.queued.fetch_add(woken, std::memory_order_release);
    }
    for (int k = 0; k < woken; ++k) g.queued.notify_one();
}

// Runs run(item) for every item on the workers; returns when all have
// finished. Workers without a ready item sleep.
template <class Run>
void run_task_graph(WorkerPool& workers, TaskGraph& g, Run&& run) {
    const int items = static_cast<int>(g.waiting.size());
    if (items == 0) return;
    g.left.store(items, std::memory_order_relaxed);
    for (int i = 0; i < items; ++i)
        if (g.waiting[static_cast<size_t>(i)] == 0) g.ready.push({g.rank[static_cast<size_t>(i)], i});
    g.queued.store(static_cast<int>(g.ready.size()), std::memory_order_relaxed);
    workers.run_batch(workers.total(), [&](int) {
        for (;;) {
            for (int now; (now = g.queued.load(std::memory_order_acquire)) == 0;)
                g.queued.wait(now, std::memory_order_acquire);
            int item;
            {
                std::lock_guard<std::mutex> hold(g.lock);
                if (g.ready.empty()) {
                    if (g.left.load(std::memory_order_acquire) == 0) return;
                    continue;
                }
                item = g.ready.top().second;
                g.ready.pop();
                g.queued.fetch_sub(1, std::memory_order_relaxed);
            }
            run(item);
            int woken = 0;
            bool all_done = false;
            {
                std::lock_guard<std::mutex> hold(g.lock);
                for (int later : g.then[static_cast<size_t>(item)]) release_locked(g, later, woken);
                all_done = g.left.fetch_sub(1, std::memory_order_acq_rel) == 1;
                // The last one raises the count once more, so that every
                // sleeper wakes and finds all done.
                if (woken || all_done) g.queued.fetch_add(woken + (all_done ? 1 : 0), std::memory_order_release);
            }
            if (all_done) {
                g.queued.notify_all();
            } else {
                for (int k = 0; k < woken; ++k) g.queued.notify_one();
            }
        }
    });
}

}  // namespace kolvane
