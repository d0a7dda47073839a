// A signal handler may only call async-signal-safe functions and can only
// reach what lives at a fixed place: hence the small table of names below,
// the one piece of state of the writer outside the Converter. The handler
// removes the files and then lets the signal end the process as it would
// have, so that the caller sees the usual status.
#include "io/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "core/converter.h"

namespace kolvane {

namespace {

// Outputs are written one after the other; a few slots leave room.
constexpr int slot_count = 4;
std::atomic<const char*> pending[slot_count];
std::atomic<bool> handlers_set{false};

constexpr int ending_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void remove_pending_files() {
    for (std::atomic<const char*>& slot : pending)
        if (const char* path = slot.exchange(nullptr)) unlink(path);
}

void on_ending_signal(int signal_number) {
    remove_pending_files();
    // The signal is blocked while its handler runs: raised again with its
    // default action, it ends the process as soon as the handler returns.
    struct sigaction plain{};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal_number, &plain, nullptr);
    raise(signal_number);
}

void set_handlers() {
    std::atexit(remove_pending_files);
    for (int s : ending_signals) {
        struct sigaction old{};
        // A signal ignored at the start (nohup, a background job) stays so.
        if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction handler{};
        handler.sa_handler = on_ending_signal;
        sigemptyset(&handler.sa_mask);
        for (int other : ending_signals) sigaddset(&handler.sa_mask, other);
        handler.sa_flags = SA_RESTART;
        sigaction(s, &handler, nullptr);
    }
    // Beyond a file-size limit (ulimit -f) the write fails with EFBIG and
    // the run ends with a message instead of a core dump.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace

int remember_temporary_file(const char* path) {
    if (!handlers_set.exchange(true)) set_handlers();
    for (int i = 0; i < slot_count; ++i) {
        const char* expected = nullptr;
        if (pending[i].compare_exchange_strong(expected, path)) return i;
    }
    fatal("too many output files open at once\n");
}

void forget_temporary_file(int slot) { pending[slot].store(nullptr); }

}  // namespace kolvane
