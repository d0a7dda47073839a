#include "app/thread_setting.h"

#include <string>

#include "core/converter.h"

namespace kolvane {

int thread_setting(const char* value, int usable) {
    const std::string text = value;
    if (text.empty()) return 0;
    // Digits only: no sign, no blanks, nothing after the number.
    long long threads = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') {
            threads = -1;
            break;
        }
        if (threads < usable) threads = threads * 10 + (ch - '0');  // stops growing once past the clamp
    }
    if (threads <= 0) {
        warn(("KOLVANE_THREADS=\"" + text + "\" is not a positive number; the default number of threads is used\n").c_str());
        return 0;
    }
    return threads < usable ? static_cast<int>(threads) : usable;
}

}  // namespace kolvane
