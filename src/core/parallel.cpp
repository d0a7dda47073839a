#include "core/parallel.h"

namespace kolvane {

int worker_count(const Converter& c) {
    if (c.settings.threads > 0) return c.settings.threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

}  // namespace kolvane
