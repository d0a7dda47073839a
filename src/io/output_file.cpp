// Opening, writing and closing output files with every failure reported:
// a full disk must never leave a truncated file behind an exit status of 0.
#include <sys/stat.h>

#include <cstdio>

#include "io/picture_files.h"

namespace kolvane {

// True when both names lead to the same existing file (the same device and
// inode), however differently they are spelt.
static bool same_file(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::FILE* open_output_file(const Converter& c, const std::string& name) {
    if (!c.input_name.empty() && same_file(name, c.input_name))
        fatal("output file \"%s\" is the input file; give another name with -o\n", name.c_str());
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) fatal("can't open output file \"%s\"\n", name.c_str());
    return f;
}

void write_output_bytes(std::FILE* f, const std::string& name, const void* data, size_t length) {
    if (length != 0 && std::fwrite(data, 1, length, f) != length)
        fatal("error while writing output file \"%s\"\n", name.c_str());
}

void close_output_file(std::FILE* f, const std::string& name) {
    bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    if (std::fclose(f) != 0 || !flushed) fatal("error while writing output file \"%s\"\n", name.c_str());
}

}  // namespace kolvane
