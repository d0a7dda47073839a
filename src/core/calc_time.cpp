// The elapsed-time report. Both stamps are wall-clock seconds and
// milliseconds, kept outside the Converter.
#include <sys/time.h>

#include "core/converter.h"

namespace kolvane {

namespace {
struct TimeStamp {
    long seconds;
    long milliseconds;
};
TimeStamp start_time;
TimeStamp end_time;

TimeStamp now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return {static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec / 1000)};
}
}  // namespace

void take_start_time() { start_time = now(); }

void report_calc_time(const Converter& c) {
    end_time = now();
    if (c.settings.quiet) return;
    double elapsed = (static_cast<double>(end_time.milliseconds - start_time.milliseconds) +
                      static_cast<double>(end_time.seconds - start_time.seconds) * 1000.0) *
                     0.001;
    report(c, "calc.time: %.4fs\n", elapsed);
}

}  // namespace kolvane
