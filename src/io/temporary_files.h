// The temporary files of the output writer, removed on every way out of the
// process that the process itself sees: exit (fatal errors included) and
// the signals that end a run from outside (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT). A SIGKILL or a power cut leaves a temporary file behind; the
// target is never touched by it.
#pragma once

namespace kolvane {

// Remembers `path` (kept alive by the caller) as a temporary file to remove
// if the process ends before forget_temporary_file; returns its slot. The
// first call also sets up the exit and signal handlers, and makes a write
// beyond a file-size limit fail with EFBIG instead of killing the process.
int remember_temporary_file(const char* path);
void forget_temporary_file(int slot);

}  // namespace kolvane
