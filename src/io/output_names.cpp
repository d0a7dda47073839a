// The check of all output names before anything is written. The side-file
// names derive from a base name that is cut to 12 characters, so they can
// land on the main output (-o x_result.bmp gives the result x_result.bmp)
// or on the input; and a name that cannot be written must not be found out
// only after the files before it have been written.
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/file_names.h"
#include "io/output_target.h"
#include "io/picture_files.h"

namespace kolvane {

namespace {

// What tells two output names apart: the file an existing name leads to,
// or for a new file its folder, spelt canonically, and its name there.
std::string identity_of(const OutputTarget& t) {
    if (t.exists) return "file " + std::to_string(t.status.st_dev) + ":" + std::to_string(t.status.st_ino);
    std::unique_ptr<char, decltype(&std::free)> folder(realpath(t.folder.c_str(), nullptr), &std::free);
    const size_t slash = t.path.rfind('/');
    const std::string leaf = slash == std::string::npos ? t.path : t.path.substr(slash + 1);
    return "new " + std::string(folder ? folder.get() : t.folder.c_str()) + "/" + leaf;
}

}  // namespace

void check_output_names(const Converter& c) {
    const std::vector<std::string> names = output_names(c.settings, c.names);
    std::vector<std::string> identities;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const OutputTarget target = usable_output_target(c, name);
        // Writing a device twice (/dev/null) harms nothing.
        identities.push_back(target.way == write_to_device ? "" : identity_of(target));
        for (size_t j = 0; j < i; ++j)
            if (!identities[i].empty() && identities[j] == identities[i])
                fatal("output files \"%s\" and \"%s\" are the same file; give another name with -o\n",
                      names[j].c_str(), name.c_str());
    }
}

}  // namespace kolvane
