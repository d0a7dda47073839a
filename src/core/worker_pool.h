// Workers that stay for a whole conversion. Its phases last a few
// milliseconds and some searches hand out thousands of small batches of
// tasks (one per line pair and register order); starting threads for each
// would cost more than the work. A batch's tasks are numbered 0..n-1 and
// handed out in rising order, so a task may wait for a lower-numbered one;
// the caller's thread works too and returns when every task of the batch
// has finished. Batches come from one thread and do not nest.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace kolvane {

struct WorkerPool;

// What a helper needs to know at its start: its place in the tree of
// helpers that start one another.
struct HelperSeat {
    WorkerPool* pool;
    int index;
};

struct WorkerPool {
    int wanted = 1;  // workers, the calling thread included
    bool started = false;  // the helpers start with the first batch
    std::vector<HelperSeat> seats;  // one per helper, fixed once started
    std::atomic<int> alive{0};  // helpers running or being started
    // Batch number in the high 32 bits, then the batch's task count and the
    // next task to hand out, 16 bits each: a worker claims a task only from
    // the batch it woke up for.
    std::atomic<uint64_t> ticket{0};
    std::atomic<void (*)(void*, int)> run{nullptr};
    std::atomic<void*> context{nullptr};
    std::atomic<uint32_t> done{0};
    std::atomic<bool> stopping{false};
    // The side job: 0 none, 1 waiting for a worker, 2 running, 3 done.
    std::atomic<int> side_state{0};
    void (*side_run)(void*) = nullptr;
    void* side_context = nullptr;

    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();
};

// workers counts the calling thread; 1 runs every batch on the caller. The
// helpers start with the first batch of more than one task, or at once
// with start_helpers_now, so a conversion that never hands out work starts
// none. A worker that cannot be started (no memory for its stack, too many
// threads) leaves its share to the others: tasks are handed out one by
// one, so the calling thread alone would still finish every batch.
void start_workers(WorkerPool& pool, int workers);
void start_helpers_now(WorkerPool& pool);
// Tells the helpers to end, without waiting for them; later batches run on
// the caller alone. The pool's destructor waits until they have ended.
void stop_workers(WorkerPool& pool);
// The workers of the pool, the calling thread included.
inline int worker_total(const WorkerPool& pool) { return pool.wanted; }
void run_batch_on(WorkerPool& pool, int tasks, void (*run)(void*, int), void* context);

// One job beside the batches, for work that shares nothing with them: a
// helper with nothing else to do takes it on; finish_side_job returns once
// it has run, running it on the caller if no helper has taken it.
void post_side_job(WorkerPool& pool, void (*run)(void*), void* context);
void finish_side_job(WorkerPool& pool);

// Waits until value >= wanted, for tasks that wait for one another. The
// waits are short, and a spinning waiter sees the change at once, while a
// sleeping thread can take milliseconds to run again: Linux wakes it on the
// core of the thread that wakes it, and while that one keeps working the
// woken thread waits there (1-5 ms measured here). After a short spin the
// waiter yields its core.
void wait_until_at_least(const std::atomic<int>& value, int wanted);

template <class Task>
void run_batch(WorkerPool& pool, int tasks, Task&& task) {
    using Run = std::remove_reference_t<Task>;
    run_batch_on(pool, tasks, [](void* t, int n) { (*static_cast<Run*>(t))(n); }, &task);
}

}  // namespace kolvane
