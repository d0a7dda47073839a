// Runs the kolvane program as a user would and captures what it prints.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kolvane_test {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the built program with the arguments, in the directory `cwd` when it
// is not empty.
ToolRun run_kolvane(const std::vector<std::string>& args, const std::string& cwd = "");

// Runs the built program with the arguments after in_child has prepared the
// child process (limits, user); status 127 when in_child returns false.
ToolRun run_kolvane_with(const std::vector<std::string>& args, const std::function<bool()>& in_child);

// Runs the built program in `cwd` and sends it `signal` right after it has
// made its first write to a file other than standard output and error (the
// first output file), while that file is still being written; status 77
// when the machine does not let the test trace the program.
ToolRun run_kolvane_signalled_at_first_write(const std::vector<std::string>& args, const std::string& cwd,
                                             int signal);

// A fresh, empty directory for one test.
std::string make_temp_dir();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> folder_names(const std::string& dir);

// The bundled pictures.
std::string picture_path(const std::string& file);

// FNV-1a 64 of a byte string, as hex: short, stable pins of output files.
std::string fingerprint(const std::string& bytes);

// Standard output without the line that carries the wall time.
std::string without_calc_time(const std::string& out);

}  // namespace kolvane_test
