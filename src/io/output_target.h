// Where and how an output file is written, worked out from its name before
// anything is written: by the upfront check of all names and again by the
// writer when the file's turn comes.
#pragma once

#include <sys/stat.h>

#include <string>

#include "core/converter.h"

namespace kolvane {

enum OutputWay : int {
    // A temporary file in the target's folder, renamed over the target once
    // complete: the target holds its old content or all of the new.
    replace_whole,
    // A device or a pipe (/dev/null, a FIFO): written where it is.
    write_to_device,
    // An existing file that may be written, in a folder that takes no new
    // file: written over in place, as nothing else is possible.
    write_in_place,
};

struct OutputTarget {
    std::string path;    // the name with its symbolic links followed
    std::string folder;  // the folder of `path`
    bool exists;
    struct stat status;  // of `path`, when it exists
    OutputWay way;
};

// Fills `target` for the output file `name`; returns 0, or the errno value
// that opening the name for writing would meet (ENOENT for a missing
// folder, EISDIR, EACCES, ENAMETOOLONG, ELOOP, ...).
int plan_output_target(const std::string& name, OutputTarget& target);

// The target of the output file `name` of a conversion, or a fatal error:
// the name leads to the input file, or cannot be written (with the reason).
OutputTarget usable_output_target(const Converter& c, const std::string& name);

[[noreturn]] void cant_open_output(const std::string& name, int error);

}  // namespace kolvane
