#include "core/helper_thread.h"

#include <pthread.h>
#include <sched.h>

#include <memory>
#include <thread>

namespace kolvane {

namespace {

struct HelperStart {
    void* (*body)(void*);
    void* argument;
    bool narrowed;  // started away from the creator's core
    cpu_set_t allowed;  // the process's own cores, for after the start (zeroed first)
};

void* run_helper(void* start) {
    std::unique_ptr<HelperStart> s(static_cast<HelperStart*>(start));
    if (s->narrowed) pthread_setaffinity_np(pthread_self(), sizeof s->allowed, &s->allowed);
    return s->body(s->argument);
}

}  // namespace

// Linux puts a new thread on its creator's core, and while the creator keeps
// working the load balancer moves it only some milliseconds later: about as
// long as a whole phase of a conversion, which then runs on one core after
// all. So a helper starts on one of the other cores allowed, and may go
// anywhere once it runs.
bool start_helper_thread(void* (*body)(void*), void* argument) {
    auto start = std::make_unique<HelperStart>(HelperStart{body, argument, false, {}});
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (sched_getaffinity(0, sizeof start->allowed, &start->allowed) == 0) {
        cpu_set_t others = start->allowed;
        const int here = sched_getcpu();
        if (here >= 0 && here < CPU_SETSIZE) CPU_CLR(here, &others);
        start->narrowed = CPU_COUNT(&others) > 0 &&
                          pthread_attr_setaffinity_np(&attributes, sizeof others, &others) == 0;
    }
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, run_helper, start.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (started) start.release();
    return started;
}

int usable_cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);  // the kernel fills only the bits of the cores it has
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace kolvane
