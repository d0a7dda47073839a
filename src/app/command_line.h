// The command line: options into Settings, and the usage text.
#pragma once

#include "core/converter.h"

namespace kolvane {

void print_usage(const Settings& s);

// Reads every argument into the settings and the input/output names.
// Ends the process through fatal on any error.
void parse_command_line(Converter& c, int argc, char** argv);

}  // namespace kolvane
