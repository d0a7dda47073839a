#include "io/output_target.h"

#include <libgen.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <vector>

namespace kolvane {

namespace {

// Linux gives up after 40 links as well.
constexpr int link_limit = 40;

std::string folder_of(const std::string& path) {
    // dirname() may modify its argument.
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    return dirname(copy.data());
}

bool may_write(const std::string& path, int mode) { return access(path.c_str(), mode) == 0; }

// Follows the symbolic links of a name that leads to no file by hand: a
// link to a file that does not exist yet leads to the name where the new
// file goes, as open(O_CREAT) would take it.
int follow_links_to_new_file(const std::string& name, OutputTarget& t) {
    t.path = name;
    for (int links = 0; links <= link_limit; ++links) {
        if (lstat(t.path.c_str(), &t.status) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(t.status.st_mode)) return EEXIST;  // it has come into being meanwhile
        std::vector<char> link(static_cast<size_t>(t.status.st_size) + 2);
        const ssize_t length = readlink(t.path.c_str(), link.data(), link.size() - 1);
        if (length < 0) return errno;
        const std::string to(link.data(), static_cast<size_t>(length));
        t.path = to.empty() || to[0] == '/' ? to : folder_of(t.path) + "/" + to;
    }
    return ELOOP;
}

// True when both names lead to the same existing file (the same device and
// inode), however differently they are spelt.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int plan_output_target(const std::string& name, OutputTarget& t) {
    t = OutputTarget{};
    if (name.empty()) return ENOENT;
    // A name ending in "/" can only be a folder.
    if (name.back() == '/') return EISDIR;
    if (stat(name.c_str(), &t.status) == 0) {
        t.exists = true;
        t.path = name;
        if (S_ISDIR(t.status.st_mode)) return EISDIR;
        if (!may_write(name, W_OK)) return errno;
        // A device or a pipe, also behind /dev/stdout: opened by its name.
        if (!S_ISREG(t.status.st_mode)) {
            t.way = write_to_device;
            return 0;
        }
        // The file the links lead to is replaced, in its own folder.
        std::unique_ptr<char, decltype(&std::free)> real(realpath(name.c_str(), nullptr), &std::free);
        if (!real) return errno;
        t.path = real.get();
        t.folder = folder_of(t.path);
        t.way = may_write(t.folder, W_OK | X_OK) ? replace_whole : write_in_place;
        return 0;
    }
    if (errno != ENOENT) return errno;
    if (const int error = follow_links_to_new_file(name, t)) return error;
    t.folder = folder_of(t.path);
    struct stat folder{};
    if (stat(t.folder.c_str(), &folder) != 0) return errno;
    if (!S_ISDIR(folder.st_mode)) return ENOTDIR;
    if (!may_write(t.folder, W_OK | X_OK)) return errno;
    t.way = replace_whole;
    return 0;
}

OutputTarget usable_output_target(const Converter& c, const std::string& name) {
    if (!c.names.input_name.empty() && same_file(name, c.names.input_name))
        fatal("output file \"%s\" is the input file; give another name with -o\n", name.c_str());
    OutputTarget target;
    if (const int error = plan_output_target(name, target)) cant_open_output(name, error);
    return target;
}

void cant_open_output(const std::string& name, int error) {
    fatal("can't open output file \"%s\": %s\n", name.c_str(), std::strerror(error));
}

}  // namespace kolvane
