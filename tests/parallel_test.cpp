// The helpers of a conversion: every task runs once whatever the number of
// workers, helpers really work beside the calling thread, and the cores
// allowed to the process (taskset, a container's cpuset) are what "all
// cores" means.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/converter.h"
#include "core/parallel.h"
#include "core/worker_pool.h"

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
    start_workers(pool, workers);
    std::vector<std::atomic<int>> runs(tasks);
    run_batch(pool, tasks, [&](int n) { runs[n].fetch_add(1); });
    for (int n = 0; n < tasks; ++n) EXPECT_EQ(runs[n].load(), 1) << workers << " workers, task " << n;
}

}  // namespace

TEST(Parallel, EveryTaskRunsOnceForAnyWorkerCount) {
    for (int workers : {1, 2, 3, 8, 40})
        for (int tasks : {0, 1, 2, 7, 100}) expect_each_task_once(workers, tasks);
}

TEST(Parallel, EveryTaskRunsOnceOnASingleAllowedCore) {
    OneCore guard;
    expect_each_task_once(4, 50);
}

TEST(Parallel, AllCoresMeansTheCoresThisProcessMayUse) {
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
    EXPECT_EQ(resolved(0), CPU_COUNT(&allowed));
    {
        OneCore guard;
        EXPECT_EQ(resolved(0), 1);
    }
    EXPECT_EQ(resolved(3), 3);
}

// Two tasks that can only end together: each waits for the other to have
// started, so they must run on two threads at once. The helper then runs
// with every core of the process allowed, not only the one it started on.
TEST(Parallel, AHelperWorksBesideTheCallerWithTheProcessCores) {
    // The kernel fills only the bits of the cores it has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> started{0};
    bool helper_mask_equal = false, helper_seen = false;
    WorkerPool pool;
    start_workers(pool, 2);
    run_batch(pool, 2, [&](int) {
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

TEST(Parallel, PoolBatchesRunEveryTaskOnceAlsoOnOneCore) {
    for (int workers : {4, 15}) {
        for (bool narrowed : {false, true}) {
            std::unique_ptr<OneCore> guard(narrowed ? new OneCore : nullptr);
            WorkerPool pool;
            start_workers(pool, workers);
            for (int batch = 0; batch < 200; ++batch) {
                const int tasks = batch % 9;
                std::vector<std::atomic<int>> runs(tasks);
                auto task = [&](int n) { runs[n].fetch_add(1); };
                run_batch(pool, tasks, task);
                for (int n = 0; n < tasks; ++n)
                    ASSERT_EQ(runs[n].load(), 1) << workers << " workers, batch " << batch << " task " << n;
            }
            stop_workers(pool);
        }
    }
}

// Helpers start one another; a pool that ends while some are still
// starting must outlive every one of them (the sanitizer build checks the
// accesses), and a stopped pool still runs its batches, on the caller.
TEST(Parallel, PoolEndsSafelyWhileHelpersStartAndRunsOnAfterStopping) {
    for (int round = 0; round < 20; ++round) {
        WorkerPool pool;
        start_workers(pool, 12);
        start_helpers_now(pool);
    }
    WorkerPool pool;
    start_workers(pool, 6);
    std::atomic<int> sum{0};
    auto add = [&](int n) { sum.fetch_add(n + 1); };
    run_batch(pool, 10, add);
    stop_workers(pool);
    run_batch(pool, 10, add);
    EXPECT_EQ(sum.load(), 110);
}

// The side job runs exactly once, on a helper or at the latest on the
// caller when it asks for it, and batches go on meanwhile.
TEST(Parallel, SideJobRunsOnceBesideTheBatches) {
    for (int workers : {1, 2, 6}) {
        SCOPED_TRACE(workers);
        WorkerPool pool;
        start_workers(pool, workers);
        start_helpers_now(pool);
        for (int round = 0; round < 50; ++round) {
            std::atomic<int> side_runs{0};
            std::atomic<int> sum{0};
            post_side_job(pool, [](void* runs) { static_cast<std::atomic<int>*>(runs)->fetch_add(1); }, &side_runs);
            auto add = [&](int n) { sum.fetch_add(n + 1); };
            run_batch(pool, 20, add);
            finish_side_job(pool);
            EXPECT_EQ(side_runs.load(), 1);
            EXPECT_EQ(sum.load(), 210);
        }
        stop_workers(pool);
        std::atomic<int> late{0};
        post_side_job(pool, [](void* runs) { static_cast<std::atomic<int>*>(runs)->fetch_add(1); }, &late);
        finish_side_job(pool);
        EXPECT_EQ(late.load(), 1);
    }
}
