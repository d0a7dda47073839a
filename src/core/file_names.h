// Names of the output and side files, derived from the input or -o name.
#pragma once

#include <string>
#include <vector>

#include "core/converter.h"

namespace kolvane {

// The base name as the C64 names use it: cut at the first dot within the
// first 12 characters (or at 12), or with no_truncate at the last dot.
std::string cut_base_name(const std::string& name, bool no_truncate);

// Fills base_name, directory_name, the side-file names and, unless -o gave
// one, output_name.
void derive_file_names(const Settings& s, FileNames& n);

// The files the conversion writes, in the order it writes them. A new output
// joins here, and with that the checks that come before any writing.
std::vector<std::string> output_names(const Settings& s, const FileNames& n);

}  // namespace kolvane
