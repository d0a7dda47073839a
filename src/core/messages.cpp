// The two message routines and the quiet-aware report printer.
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/converter.h"

namespace kolvane {

// Standard output is flushed first so that buffered progress text comes out ahead of the error
// message.
void fatal(const char* format, ...) {
    std::fflush(stdout);
    std::fprintf(stderr, "FATAL: %s: ", "kolvane");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(2);
}

// The text goes through %s, so percent signs in it print as they are; the caller supplies the
// newline.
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

void append_number(std::string& text, int n) {
    // The longest int, -2147483648, needs 11 characters, so the conversion always fits; to_chars
    // writes no terminator, hence the append by range.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    text.append(digits, end);
}

void report_numbered_lines(const Settings& s, const char* before, const char* after, int first, int last, int step) {
    if (s.quiet) return;
    std::string text;
    // With first 0, last 10 and step 4 this gives 0, 4 and 8; step must be positive.
    for (int n = first; n <= last; n += step) {
        text += before;
        append_number(text, n);
        text += after;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace kolvane
