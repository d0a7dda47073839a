// KOLVANE_THREADS, the one setting that comes from the environment.
#pragma once

namespace kolvane {

// The worker threads a KOLVANE_THREADS value asks for, clamped to the
// `usable` cores: more threads than cores would only wait for one another,
// and each costs memory. 0 (one per usable core) for an empty value, and,
// with a warning, for one that is not a positive whole number.
int thread_setting(const char* value, int usable);

}  // namespace kolvane
