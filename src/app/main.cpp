// kolvane: converts a true-colour picture into a C64 NUFLI or MUIFLI
// program file, or transcodes and quantises it into a BMP.
#include <cstdlib>
#include <new>

#include "app/command_line.h"
#include "app/thread_setting.h"
#include "core/converter.h"
#include "core/helper_thread.h"

int main(int argc, char** argv) {
    std::set_new_handler([] { kolvane::fatal("out of memory.\n"); });
    kolvane::Converter* c = kolvane::create_converter();
    if (argc == 1) {
        kolvane::print_usage(c->settings);
        std::exit(2);
    }
    // KOLVANE_THREADS limits the worker threads of the searches (default:
    // one per core); the output is the same for every count.
    if (const char* threads = std::getenv("KOLVANE_THREADS"))
        c->settings.threads = kolvane::thread_setting(threads, kolvane::usable_cores());
    if (argc > 0) kolvane::parse_command_line(*c, argc, argv);
    else kolvane::fatal("No input file given.\n");
    // The record and the workers live until the process ends: exit from
    // inside main, while they are still in reach, as every fatal error does.
    kolvane::WorkerPool workers;
    kolvane::run_conversion(*c, workers);
    std::exit(0);
}
