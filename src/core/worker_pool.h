// Workers that stay for a whole conversion. Its phases last a few
// milliseconds and some searches hand out thousands of small batches of
// tasks (one per line pair and register order); starting threads for each
// would cost more than the work. A batch's tasks are numbered 0..n-1 and
// handed out in rising order, so a task may wait for a lower-numbered one
// without ever blocking the workers for good; the caller's thread works too
// and returns when every task of the batch has finished. Results must not
// depend on which worker runs a task: every task writes only its own part
// of the tables. Batches come from one thread and do not nest.
//
// A helper that finds no work spins for a moment, since the next batch of
// a search follows within microseconds, and then parks until a batch needs
// it: a batch of n tasks wakes at most n - 1 helpers, so a phase with
// little parallel work does not keep the others' cores busy.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "core/picture.h"

namespace kolvane {

class WorkerPool {
public:
    // A batch's task count and next task share one 64-bit word with the
    // batch number, 16 bits each: run_batch hands a larger batch out in
    // parts of at most this many tasks, one part after the other.
    static constexpr int max_batch_tasks = 0xffff;

    WorkerPool() = default;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Stops the helpers and waits until every one has ended.
    ~WorkerPool();

    // workers counts the calling thread; 1 runs every batch on the caller.
    // The helpers start with the first batch of more than one task, or at
    // once with start_helpers_now, so a conversion that never hands out
    // work starts none. A worker that cannot be started (no memory for its
    // stack, too many threads) leaves its share to the others: tasks are
    // handed out one by one, so the calling thread alone would still
    // finish every batch.
    void start(int workers);
    void start_helpers_now();
    // Tells the helpers to end, without waiting for them (parked ones end
    // when the pool does); later batches run on the caller alone.
    void stop();

    // The workers of the pool, the calling thread included.
    int total() const { return wanted_; }

    // Runs task(0) .. task(tasks - 1) on the workers and returns when all
    // have finished.
    template <class Task>
    void run_batch(int tasks, Task&& task) {
        using Run = std::remove_reference_t<Task>;
        run_batch_on(tasks, [](void* t, int n) { (*static_cast<Run*>(t))(n); }, &task);
    }

    // One job beside the batches, for work that shares nothing with them: a
    // helper with nothing else to do takes it on; finish_side_job returns
    // once it has run, running it on the caller if no helper has taken it.
    void post_side_job(void (*run)(void*), void* context);
    void finish_side_job();

    // Helpers parked at this moment (for tests).
    int parked_helpers() const;

private:
    // What a helper needs to know at its start (its place in the tree of
    // helpers that start one another), and its own parking place. A cache
    // line each: the caller writes one seat's wake word while others spin.
    struct alignas(64) Seat {
        WorkerPool* pool = nullptr;
        int index = 0;
        std::atomic<bool> parked{false};
        std::atomic<uint32_t> wake{0};  // counts wake-ups; a parked helper waits for a change
    };

    enum class SideJob : int { none, posted, running, done };

    void run_batch_on(int tasks, void (*run)(void*, int), void* context);
    void run_part(int first, int count);
    void work_on_batch(uint32_t batch);
    bool claim_task(uint32_t batch, int& task);
    bool take_side_job();
    void wake_helpers(int count);
    bool has_news(uint32_t seen) const;
    void helper_loop(Seat& seat);
    void park(Seat& seat, uint32_t seen);
    void start_helper(int index);
    static void* helper_main(void* seat);

    int wanted_ = 1;         // workers, the calling thread included
    bool started_ = false;   // the helpers start with the first batch
    int seat_count_ = 0;     // helpers, fixed once started
    std::unique_ptr<Seat[]> seats_;
    std::atomic<int> alive_{0};     // helpers running or being started
    std::atomic<int> spinning_{0};  // helpers looking for work, not parked
    // Batch number in the high 32 bits, then the batch's task count and the
    // next task to hand out, 16 bits each: a worker claims a task only from
    // the batch it woke up for.
    std::atomic<uint64_t> ticket_{0};
    std::atomic<void (*)(void*, int)> run_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::atomic<int> first_task_{0};  // of the part being handed out
    std::atomic<uint32_t> done_{0};
    std::atomic<bool> caller_waits_{false};  // the caller sleeps until done_ is complete
    std::atomic<bool> stopping_{false};
    std::atomic<SideJob> side_state_{SideJob::none};
    void (*side_run_)(void*) = nullptr;
    void* side_context_ = nullptr;
};

// Looks at ready() up to `looks` times, with a processor pause between two
// looks (about 40 ns on recent x86 cores, a few ns on older ones); true as
// soon as it holds. The one spin-wait of the workers: a spinning thread sees
// a change at once, while a thread that sleeps takes 5-50 us to run again
// (or milliseconds, when Linux wakes it on a busy core). Each caller says
// why its count is what it is, and what it does when the spin ends.
template <class Ready>
bool spin_until(int looks, Ready&& ready) {
    for (int n = 0; n < looks; ++n) {
        if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return ready();
}

// Waits until value >= wanted, for tasks that wait for one another. The
// waits are short: the waiter spins, and yields its core between looks
// once the spin has not sufficed.
void wait_until_at_least(const std::atomic<int>& value, int wanted);

// Runs rows(first, end) over bands of picture lines, four per worker.
template <class Rows>
void run_over_lines(WorkerPool& workers, Rows&& rows) {
    const int count = workers.total();
    const int bands = count * 4 < picture_height ? count * 4 : picture_height;
    workers.run_batch(bands, [&](int band) {
        rows(band * picture_height / bands, (band + 1) * picture_height / bands);
    });
}

}  // namespace kolvane
