// The elapsed-time report: wall-clock seconds and milliseconds of the start
// and of the end of a conversion.
#include <sys/time.h>

#include "core/converter.h"

namespace kolvane {

TimeStamp take_time_stamp() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return {static_cast<long>(tv.tv_sec), static_cast<long>(tv.tv_usec / 1000)};
}

void report_calc_time(const Settings& s, const TimeStamp& start) {
    const TimeStamp end = take_time_stamp();
    if (s.quiet) return;
    double elapsed = (static_cast<double>(end.milliseconds - start.milliseconds) +
                      static_cast<double>(end.seconds - start.seconds) * 1000.0) *
                     0.001;
    report(s, "calc.time: %.4fs\n", elapsed);
}

}  // namespace kolvane
