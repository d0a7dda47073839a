// The two message routines and the quiet-aware report printer.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/converter.h"

namespace kolvane {

void fatal(const char* format, ...) {
    std::fflush(stdout);
    std::fprintf(stderr, "FATAL: %s: ", "kolvane");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(2);
}

void warn(const char* message) {
    std::fprintf(stderr, "ERROR: %s: %s", "kolvane", message);
}

void report(const Settings& s, const char* format, ...) {
    if (s.quiet) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

}  // namespace kolvane
