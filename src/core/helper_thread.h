// Starting the helper threads of a conversion.
#pragma once

namespace kolvane {

// Starts body(argument) on a new detached thread; false if it cannot be
// started (no memory for its stack, too many threads).
bool start_helper_thread(void* (*body)(void*), void* argument);

// The cores this process may run on.
int usable_cores();

}  // namespace kolvane
