// The message routines for the fuzz build, in place of src/core/messages.cpp.
// Every message is formatted as the product formats it, so that a format
// that does not fit its arguments shows up under the sanitizers, but
// nothing is printed: fatal() throws Refused, warn() counts (a truncated
// picture gives up to 192000 warnings).
#include <cstdarg>
#include <cstdio>

#include "core/converter.h"
#include "fuzz_support.h"

namespace kolvane_fuzz {
extern std::string fatal_message;
extern long warning_count;
}  // namespace kolvane_fuzz

namespace kolvane {

void fatal(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    kolvane_fuzz::fatal_message = text;
    throw kolvane_fuzz::Refused{};
}

void warn(const char* message) {
    if (message == nullptr || message[0] == '\0') kolvane_fuzz::invariant_failed("empty warning");
    ++kolvane_fuzz::warning_count;
}

void report(const Settings&, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
}

}  // namespace kolvane
