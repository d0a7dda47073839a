#include "core/worker_pool.h"

#include <thread>

#include "core/helper_thread.h"

namespace kolvane {

namespace {

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Takes the next task of batch `batch`, if it has one left. The ticket
// holds the batch number, its task count and the next task, so that a
// worker still looking at an ended batch can never claim a task of it once
// the next batch is being set up.
bool claim_task(WorkerPool& pool, uint32_t batch, int& task) {
    uint64_t t = pool.ticket.load(std::memory_order_acquire);
    for (;;) {
        if (static_cast<uint32_t>(t >> 32) != batch) return false;
        const uint32_t n = static_cast<uint32_t>(t & 0xffff), count = static_cast<uint32_t>((t >> 16) & 0xffff);
        if (n >= count) return false;
        if (pool.ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            task = static_cast<int>(n);
            return true;
        }
    }
}

void work_on_batch(WorkerPool& pool, uint32_t batch) {
    int n;
    while (claim_task(pool, batch, n)) {
        // A claimed task keeps its batch open, so run and context are that
        // batch's.
        pool.run.load(std::memory_order_relaxed)(pool.context.load(std::memory_order_relaxed), n);
        pool.done.fetch_add(1, std::memory_order_release);
    }
}

bool take_side_job(WorkerPool& pool) {
    int waiting = 1;
    if (!pool.side_state.compare_exchange_strong(waiting, 2, std::memory_order_acq_rel)) return false;
    pool.side_run(pool.side_context);
    pool.side_state.store(3, std::memory_order_release);
    return true;
}

void worker_loop(WorkerPool& pool) {
    uint32_t seen = 0;
    for (;;) {
        if (pool.side_state.load(std::memory_order_acquire) == 1) take_side_job(pool);
        uint64_t t = pool.ticket.load(std::memory_order_acquire);
        // Batches follow each other closely: spin a little before sleeping.
        for (int spins = 0; static_cast<uint32_t>(t >> 32) == seen; t = pool.ticket.load(std::memory_order_acquire)) {
            if (pool.stopping.load(std::memory_order_acquire)) return;
            if (pool.side_state.load(std::memory_order_relaxed) == 1) break;
            if (++spins < 20000) {
                pause();
            } else {
                pool.ticket.wait(t, std::memory_order_acquire);
            }
        }
        if (pool.stopping.load(std::memory_order_acquire)) return;
        if (static_cast<uint32_t>(t >> 32) == seen) continue;  // a side job came
        seen = static_cast<uint32_t>(t >> 32);
        work_on_batch(pool, seen);
    }
}

void start_helper(WorkerPool& pool, int index);

void* helper_main(void* argument) {
    const HelperSeat seat = *static_cast<HelperSeat*>(argument);
    WorkerPool& pool = *seat.pool;
    // Starting a thread takes some 50 us of its creator's time: helpers
    // start two more each, so that many cores are ready in a few rounds
    // and the conversion's own thread starts only one.
    start_helper(pool, 2 * seat.index + 1);
    start_helper(pool, 2 * seat.index + 2);
    worker_loop(pool);
    // The last access to the pool: after it, the pool may be gone.
    pool.alive.fetch_sub(1, std::memory_order_acq_rel);
    return nullptr;
}

// A helper counts as alive before it exists, so that the pool outlives
// every helper that is still starting others.
void start_helper(WorkerPool& pool, int index) {
    if (index >= static_cast<int>(pool.seats.size())) return;
    pool.alive.fetch_add(1, std::memory_order_acq_rel);
    if (!start_helper_thread(helper_main, &pool.seats[index])) pool.alive.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace

void start_workers(WorkerPool& pool, int workers) { pool.wanted = workers; }

void wait_until_at_least(const std::atomic<int>& value, int wanted) {
    for (int spins = 0; value.load(std::memory_order_acquire) < wanted;) {
        if (++spins < 20000) {
            pause();
        } else {
            std::this_thread::yield();
        }
    }
}

void start_helpers_now(WorkerPool& pool) {
    if (pool.started) return;
    pool.started = true;
    pool.seats.clear();
    for (int w = 1; w < pool.wanted; ++w) pool.seats.push_back({&pool, w - 1});
    start_helper(pool, 0);
}

void post_side_job(WorkerPool& pool, void (*run)(void*), void* context) {
    pool.side_run = run;
    pool.side_context = context;
    // Only a helper that is awake takes it: waking sleeping ones would put
    // them on the caller's core for a while (see wait_until_at_least).
    pool.side_state.store(1, std::memory_order_release);
}

void finish_side_job(WorkerPool& pool) {
    if (!take_side_job(pool)) wait_until_at_least(pool.side_state, 3);
    pool.side_state.store(0, std::memory_order_relaxed);
}

void stop_workers(WorkerPool& pool) {
    if (!pool.started || pool.stopping.load(std::memory_order_acquire)) return;
    pool.stopping.store(true, std::memory_order_release);
    pool.ticket.fetch_add(uint64_t{1} << 32, std::memory_order_acq_rel);
    pool.ticket.notify_all();
}

WorkerPool::~WorkerPool() {
    stop_workers(*this);
    while (alive.load(std::memory_order_acquire) > 0) std::this_thread::yield();
}

void run_batch_on(WorkerPool& pool, int tasks, void (*run)(void*, int), void* context) {
    if (!pool.started && pool.wanted > 1 && tasks > 1) start_helpers_now(pool);
    if (pool.wanted <= 1 || pool.stopping.load(std::memory_order_relaxed) || tasks <= 1 || tasks > 0xffff) {
        for (int n = 0; n < tasks; ++n) run(context, n);
        return;
    }
    const uint32_t batch = static_cast<uint32_t>(pool.ticket.load(std::memory_order_relaxed) >> 32) + 1;
    pool.run.store(run, std::memory_order_relaxed);
    pool.context.store(context, std::memory_order_relaxed);
    pool.done.store(0, std::memory_order_relaxed);
    pool.ticket.store(uint64_t{batch} << 32 | static_cast<uint64_t>(tasks) << 16, std::memory_order_release);
    pool.ticket.notify_all();
    work_on_batch(pool, batch);
    for (int spins = 0; pool.done.load(std::memory_order_acquire) < static_cast<uint32_t>(tasks);) {
        if (++spins < 2000) {
            pause();
        } else {
            std::this_thread::yield();
        }
    }
}

}  // namespace kolvane
