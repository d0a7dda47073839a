#include "core/worker_pool.h"

#include <thread>

#include "core/helper_thread.h"

namespace kolvane {

namespace {

// How long each waiter spins, in looks (spin_until), before it does
// something slower; a look takes about 60 ns here (AMD EPYC), 40 ns on
// recent Intel cores.
//
// A helper without work: the batches of a search follow each other within
// a few microseconds, so it looks for some 30 us before it parks. Longer,
// and the helpers that a mostly serial phase leaves idle take the machine's
// cores (and memory bandwidth) from the thread that does its work.
constexpr int helper_looks = 500;
// The caller, once its share of a batch is done: the helpers' last tasks
// end within about 100 us; after that it sleeps until the last one wakes it.
constexpr int caller_looks = 2000;
// A task waiting for a lower-numbered one: that one is running and ends
// within microseconds; after some 100 us the waiter yields between looks.
constexpr int task_looks = 2000;

uint32_t batch_of(uint64_t ticket) { return static_cast<uint32_t>(ticket >> 32); }

}  // namespace

void WorkerPool::start(int workers) { wanted_ = workers; }

int WorkerPool::parked_helpers() const {
    int n = 0;
    for (int i = 0; i < seat_count_; ++i) n += seats_[i].parked.load(std::memory_order_relaxed);
    return n;
}

// Takes the next task of batch `batch`, if it has one left. The ticket
// holds the batch number, its task count and the next task, so that a
// worker still looking at an ended batch can never claim a task of it once
// the next batch is being set up.
bool WorkerPool::claim_task(uint32_t batch, int& task) {
    uint64_t t = ticket_.load(std::memory_order_acquire);
    for (;;) {
        if (batch_of(t) != batch) return false;
        const uint32_t n = static_cast<uint32_t>(t & 0xffff), count = static_cast<uint32_t>((t >> 16) & 0xffff);
        if (n >= count) return false;
        if (ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
            task = static_cast<int>(n);
            return true;
        }
    }
}

void WorkerPool::work_on_batch(uint32_t batch) {
    int n;
    while (claim_task(batch, n)) {
        // A claimed task keeps its batch open, so run, context and the
        // part's first task are that batch's.
        run_.load(std::memory_order_relaxed)(context_.load(std::memory_order_relaxed),
                                             first_task_.load(std::memory_order_relaxed) + n);
        const uint32_t finished = done_.fetch_add(1, std::memory_order_seq_cst) + 1;
        const uint32_t count = static_cast<uint32_t>((ticket_.load(std::memory_order_relaxed) >> 16) & 0xffff);
        if (finished == count && caller_waits_.load(std::memory_order_seq_cst)) done_.notify_one();
    }
}

bool WorkerPool::take_side_job() {
    SideJob posted = SideJob::posted;
    if (!side_state_.compare_exchange_strong(posted, SideJob::running, std::memory_order_acq_rel)) return false;
    side_run_(side_context_);
    side_state_.store(SideJob::done, std::memory_order_release);
    return true;
}

bool WorkerPool::has_news(uint32_t seen) const {
    return stopping_.load(std::memory_order_acquire) ||
           side_state_.load(std::memory_order_acquire) == SideJob::posted ||
           batch_of(ticket_.load(std::memory_order_acquire)) != seen;
}

// Parks until the caller wakes the helper, unless news came while it
// announced that it parks: a batch posted before the announcement was seen
// may not have woken it.
void WorkerPool::park(Seat& seat, uint32_t seen) {
    const uint32_t wake = seat.wake.load(std::memory_order_seq_cst);
    seat.parked.store(true, std::memory_order_seq_cst);
    if (has_news(seen)) {
        bool parked = true;
        // Failing, the caller has just woken it: its wake count moved on.
        seat.parked.compare_exchange_strong(parked, false, std::memory_order_seq_cst);
        return;
    }
    seat.wake.wait(wake, std::memory_order_seq_cst);
}

// Wakes up to `count` parked helpers.
void WorkerPool::wake_helpers(int count) {
    for (int i = 0; i < seat_count_ && count > 0; ++i) {
        Seat& seat = seats_[i];
        bool parked = true;
        if (!seat.parked.load(std::memory_order_seq_cst) ||
            !seat.parked.compare_exchange_strong(parked, false, std::memory_order_seq_cst))
            continue;
        seat.wake.fetch_add(1, std::memory_order_seq_cst);
        seat.wake.notify_one();
        --count;
    }
}

void WorkerPool::helper_loop(Seat& seat) {
    uint32_t seen = 0;
    for (;;) {
        spinning_.fetch_add(1, std::memory_order_seq_cst);
        const bool news = spin_until(helper_looks, [&] { return has_news(seen); });
        spinning_.fetch_sub(1, std::memory_order_seq_cst);
        if (!news) {
            park(seat, seen);
            continue;
        }
        if (stopping_.load(std::memory_order_acquire)) return;
        take_side_job();
        const uint32_t batch = batch_of(ticket_.load(std::memory_order_acquire));
        if (batch != seen) {
            seen = batch;
            work_on_batch(batch);
        }
    }
}

void* WorkerPool::helper_main(void* argument) {
    Seat& seat = *static_cast<Seat*>(argument);
    WorkerPool& pool = *seat.pool;
    // Starting a thread takes some 50 us of its creator's time: helpers
    // start two more each, so that many cores are ready in a few rounds
    // and the conversion's own thread starts only one.
    pool.start_helper(2 * seat.index + 1);
    pool.start_helper(2 * seat.index + 2);
    pool.helper_loop(seat);
    // The last access to the pool: after it, the pool may be gone.
    pool.alive_.fetch_sub(1, std::memory_order_acq_rel);
    return nullptr;
}

// A helper counts as alive before it exists, so that the pool outlives
// every helper that is still starting others.
void WorkerPool::start_helper(int index) {
    if (index >= seat_count_) return;
    alive_.fetch_add(1, std::memory_order_acq_rel);
    if (!start_helper_thread(helper_main, &seats_[index])) alive_.fetch_sub(1, std::memory_order_acq_rel);
}

void WorkerPool::start_helpers_now() {
    if (started_) return;
    started_ = true;
    seat_count_ = wanted_ > 1 ? wanted_ - 1 : 0;
    seats_.reset(new Seat[static_cast<size_t>(seat_count_)]);
    for (int i = 0; i < seat_count_; ++i) {
        seats_[i].pool = this;
        seats_[i].index = i;
    }
    start_helper(0);
}

void WorkerPool::post_side_job(void (*run)(void*), void* context) {
    side_run_ = run;
    side_context_ = context;
    side_state_.store(SideJob::posted, std::memory_order_seq_cst);
    // A helper that is looking for work takes it; otherwise one is woken.
    if (spinning_.load(std::memory_order_seq_cst) == 0) wake_helpers(1);
}

void WorkerPool::finish_side_job() {
    if (!take_side_job()) {
        // A helper runs it: it ends when it ends, the caller yields meanwhile.
        const auto finished = [&] { return side_state_.load(std::memory_order_acquire) == SideJob::done; };
        while (!spin_until(task_looks, finished)) std::this_thread::yield();
    }
    side_state_.store(SideJob::none, std::memory_order_relaxed);
}

void WorkerPool::stop() {
    if (!started_ || stopping_.load(std::memory_order_acquire)) return;
    stopping_.store(true, std::memory_order_seq_cst);
    ticket_.fetch_add(uint64_t{1} << 32, std::memory_order_seq_cst);
    // Helpers looking for work see it and end. Parked ones stay parked
    // until the pool goes (its destructor wakes them) or the process ends:
    // waking each would cost the caller a system call at the end of every
    // conversion, for nothing.
}

WorkerPool::~WorkerPool() {
    stop();
    // Helpers that are still starting others wake up to a stopped pool.
    while (alive_.load(std::memory_order_acquire) > 0) {
        wake_helpers(seat_count_);
        std::this_thread::yield();
    }
}

void wait_until_at_least(const std::atomic<int>& value, int wanted) {
    const auto ready = [&] { return value.load(std::memory_order_acquire) >= wanted; };
    while (!spin_until(task_looks, ready)) std::this_thread::yield();
}

// Tasks first .. first + count - 1, count at most max_batch_tasks.
void WorkerPool::run_part(int first, int count) {
    const uint32_t batch = batch_of(ticket_.load(std::memory_order_relaxed)) + 1;
    first_task_.store(first, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    caller_waits_.store(false, std::memory_order_relaxed);
    ticket_.store(uint64_t{batch} << 32 | static_cast<uint64_t>(count) << 16, std::memory_order_seq_cst);
    // The caller is one worker; helpers that are looking for work come by
    // themselves.
    const int helpers = count - 1 < seat_count_ ? count - 1 : seat_count_;
    const int more = helpers - spinning_.load(std::memory_order_seq_cst);
    if (more > 0) wake_helpers(more);
    work_on_batch(batch);
    const uint32_t all = static_cast<uint32_t>(count);
    const auto finished = [&] { return done_.load(std::memory_order_acquire) >= all; };
    if (spin_until(caller_looks, finished)) return;
    caller_waits_.store(true, std::memory_order_seq_cst);
    for (uint32_t d = done_.load(std::memory_order_seq_cst); d < all; d = done_.load(std::memory_order_seq_cst))
        done_.wait(d, std::memory_order_seq_cst);
}

void WorkerPool::run_batch_on(int tasks, void (*run)(void*, int), void* context) {
    if (!started_ && wanted_ > 1 && tasks > 1) start_helpers_now();
    if (wanted_ <= 1 || stopping_.load(std::memory_order_relaxed) || tasks <= 1) {
        for (int n = 0; n < tasks; ++n) run(context, n);
        return;
    }
    run_.store(run, std::memory_order_relaxed);
    context_.store(context, std::memory_order_relaxed);
    // Larger batches in parts: the tasks of a part start once every task of
    // the parts before has finished, so they are still handed out in rising
    // order.
    for (int first = 0; first < tasks; first += max_batch_tasks) {
        const int count = tasks - first < max_batch_tasks ? tasks - first : max_batch_tasks;
        run_part(first, count);
    }
}

}  // namespace kolvane
