/*
 * Gives the worker count: a positive threads setting, otherwise the usable cores.
 */
#include "core/parallel.h"

#include "core/helper_thread.h"

namespace kolvane {

int worker_count(const Converter& c) {
    if (c.settings.threads > 0) return c.settings.threads;
    return usable_cores();
}

}  // namespace kolvane
