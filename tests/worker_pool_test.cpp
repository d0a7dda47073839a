// The worker pool of a conversion: every task runs once whatever the number
// of workers, batches larger than the pool's task limit run in parts,
// helpers really work beside the calling thread and park when there is no
// work, and the cores allowed to the process (taskset, a container's
// cpuset) are what "all cores" means.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/converter.h"
#include "core/worker_pool.h"
#include "core/settings.h"
#include "core/worker_pool.h"
#include "core/settings.h"

using namespace kolvane;

namespace {

// Narrows the calling thread (and so the threads it starts) to one core for
// the lifetime of the guard.
struct OneCore {
    cpu_set_t saved;
    explicit OneCore() {
        CPU_ZERO(&saved);
        sched_getaffinity(0, sizeof saved, &saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof saved, &saved); }
};

void expect_each_task_once(int workers, int tasks) {
    WorkerPool pool;
    pool.start(workers);
    std::vector<std::atomic<int>> runs(tasks);
    pool.run_batch(tasks, [&](int n) { runs[n].fetch_add(1); });
    for (int n = 0; n < tasks; ++n) EXPECT_EQ(runs[n].load(), 1) << workers << " workers, task " << n;
}

}  // namespace

TEST(WorkerPool, EveryTaskRunsOnceForAnyWorkerCount) {
    for (int workers : {1, 2, 3, 8, 40})
        for (int tasks : {0, 1, 2, 7, 100}) expect_each_task_once(workers, tasks);
}

TEST(WorkerPool, EveryTaskRunsOnceOnASingleAllowedCore) {
    OneCore guard;
    expect_each_task_once(4, 50);
}

TEST(WorkerPool, AllCoresMeansTheCoresThisProcessMayUse) {
    // The kernel fills only the bits of the cores it has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The count as resolved from what KOLVANE_THREADS asked for.
    auto resolved = [](int32_t asked) {
        Settings s{};
        s.threads = asked;
        resolve_settings(s);
        return s.threads;
    };
    // Automatic: one worker per allowed core, up to the fastest count.
    EXPECT_EQ(resolved(0), std::min(CPU_COUNT(&allowed), fastest_worker_count));
    {
        OneCore guard;
        EXPECT_EQ(resolved(0), 1);
    }
    EXPECT_EQ(resolved(3), 3);
    EXPECT_EQ(resolved(40), 40);
}

// Two tasks that can only end together: each waits for the other to have
// started, so they must run on two threads at once. The helper then runs
// with every core of the process allowed, not only the one it started on.
TEST(WorkerPool, AHelperWorksBesideTheCallerWithTheProcessCores) {
    // The kernel fills only the bits of the cores it has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> started{0};
    bool helper_mask_equal = false, helper_seen = false;
    WorkerPool pool;
    pool.start(2);
    pool.run_batch(2, [&](int) {
        started.fetch_add(1);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (started.load() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        if (std::this_thread::get_id() != caller) {
            cpu_set_t mine;
            CPU_ZERO(&mine);
            sched_getaffinity(0, sizeof mine, &mine);
            helper_seen = true;
            helper_mask_equal = CPU_EQUAL(&mine, &allowed);
        }
    });
    EXPECT_EQ(started.load(), 2);
    ASSERT_TRUE(helper_seen);
    EXPECT_TRUE(helper_mask_equal);
}

TEST(WorkerPool, PoolBatchesRunEveryTaskOnceAlsoOnOneCore) {
    for (int workers : {4, 15}) {
        for (bool narrowed : {false, true}) {
            std::unique_ptr<OneCore> guard(narrowed ? new OneCore : nullptr);
            WorkerPool pool;
            pool.start(workers);
            for (int batch = 0; batch < 200; ++batch) {
                const int tasks = batch % 9;
                std::vector<std::atomic<int>> runs(tasks);
                auto task = [&](int n) { runs[n].fetch_add(1); };
                pool.run_batch(tasks, task);
                for (int n = 0; n < tasks; ++n)
                    ASSERT_EQ(runs[n].load(), 1) << workers << " workers, batch " << batch << " task " << n;
            }
            pool.stop();
        }
    }
}

// Helpers start one another; a pool that ends while some are still
// starting must outlive every one of them (the sanitizer build checks the
// accesses), and a stopped pool still runs its batches, on the caller.
TEST(WorkerPool, PoolEndsSafelyWhileHelpersStartAndRunsOnAfterStopping) {
    for (int round = 0; round < 20; ++round) {
        WorkerPool pool;
        pool.start(12);
        pool.start_helpers_now();
    }
    WorkerPool pool;
    pool.start(6);
    std::atomic<int> sum{0};
    auto add = [&](int n) { sum.fetch_add(n + 1); };
    pool.run_batch(10, add);
    pool.stop();
    pool.run_batch(10, add);
    EXPECT_EQ(sum.load(), 110);
}

// The side job runs exactly once, on a helper or at the latest on the
// caller when it asks for it, and batches go on meanwhile.
TEST(WorkerPool, SideJobRunsOnceBesideTheBatches) {
    for (int workers : {1, 2, 6}) {
        SCOPED_TRACE(workers);
        WorkerPool pool;
        pool.start(workers);
        pool.start_helpers_now();
        for (int round = 0; round < 50; ++round) {
            std::atomic<int> side_runs{0};
            std::atomic<int> sum{0};
            pool.post_side_job([](void* runs) { static_cast<std::atomic<int>*>(runs)->fetch_add(1); }, &side_runs);
            auto add = [&](int n) { sum.fetch_add(n + 1); };
            pool.run_batch(20, add);
            pool.finish_side_job();
            EXPECT_EQ(side_runs.load(), 1);
            EXPECT_EQ(sum.load(), 210);
        }
        pool.stop();
        std::atomic<int> late{0};
        pool.post_side_job([](void* runs) { static_cast<std::atomic<int>*>(runs)->fetch_add(1); }, &late);
        pool.finish_side_job();
        EXPECT_EQ(late.load(), 1);
    }
}

TEST(WorkerPool, EveryTaskOfEveryBatchRunsOnce) {
    // Many short batches one after the other, each with counters of its
    // own: a worker that is late for one batch must not run a task of it
    // under the next one.
    WorkerPool pool;
    pool.start(6);
    for (int batch = 0; batch < 20000; ++batch) {
        const int tasks = batch % 7 == 0 ? 0 : 1 + (batch * 37) % 40;
        std::vector<int> runs(static_cast<size_t>(tasks) + 1);
        auto task = [&runs](int n) { __atomic_add_fetch(&runs[static_cast<size_t>(n)], 1, __ATOMIC_RELAXED); };
        pool.run_batch(tasks, task);
        for (int n = 0; n <= tasks; ++n) ASSERT_EQ(runs[static_cast<size_t>(n)], n < tasks ? 1 : 0) << "batch " << batch;
    }
    pool.stop();
}

// Past the task limit a batch runs in parts, the tasks of a part after
// every task of the parts before: still once each, in rising order.
TEST(WorkerPool, BatchesOverTheTaskLimitRunInParts) {
    const int tasks = 2 * WorkerPool::max_batch_tasks + 1000;
    std::vector<int> runs(static_cast<size_t>(tasks));
    std::atomic<int> finished{0};
    std::atomic<int> early{0};
    WorkerPool pool;
    pool.start(4);
    pool.run_batch(tasks, [&](int n) {
        // Every task of the parts before this one's has finished.
        const int part_start = n / WorkerPool::max_batch_tasks * WorkerPool::max_batch_tasks;
        if (finished.load() < part_start) early.fetch_add(1);
        __atomic_add_fetch(&runs[static_cast<size_t>(n)], 1, __ATOMIC_RELAXED);
        finished.fetch_add(1);
    });
    EXPECT_EQ(early.load(), 0);
    for (int n = 0; n < tasks; ++n) ASSERT_EQ(runs[static_cast<size_t>(n)], 1) << "task " << n;
}

// Helpers without work park after a short spin instead of spinning on, and
// a batch wakes them again.
TEST(WorkerPool, IdleHelpersParkAndWakeForTheNextBatch) {
    WorkerPool pool;
    pool.start(4);
    pool.start_helpers_now();
    auto all_parked = [&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pool.parked_helpers() < 3 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return pool.parked_helpers() == 3;
    };
    ASSERT_TRUE(all_parked());
    for (int round = 0; round < 3; ++round) {
        // Four tasks that can only end together need all four workers.
        std::atomic<int> started{0};
        pool.run_batch(4, [&](int) {
            started.fetch_add(1);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (started.load() < 4 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
        });
        EXPECT_EQ(started.load(), 4);
        EXPECT_TRUE(all_parked()) << "round " << round;
    }
    pool.stop();
}
