#include "io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/converter.h"

namespace kolvane {

namespace {

// Reads in pieces of at least this size, so that a small file takes one
// read and a pipe is read as its writer hands the bytes over.
constexpr size_t read_piece = 65536;

}  // namespace

InputFile::~InputFile() {
    if (fd >= 0) close(fd);
}

void open_input_file(InputFile& in, const std::string& name, size_t limit) {
    in.name = name;
    in.limit = limit;
    in.fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) fatal("can't open input file \"%s\": %s\n", name.c_str(), std::strerror(errno));
    // Room for a whole regular file at once (up to the limit), so that its
    // bytes are not moved as they come in: a picture is read whole.
    struct stat status{};
    if (fstat(in.fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        in.bytes.reserve(std::min(static_cast<size_t>(status.st_size), limit));
}

void input_from_memory(InputFile& in, const std::string& name, const uint8_t* data, size_t size) {
    in.name = name;
    in.limit = size;
    in.bytes.assign(data, data + size);
    in.ended = true;
}

size_t fill_input(InputFile& in, size_t count) {
    const size_t wanted = std::min(count, in.limit);
    while (in.bytes.size() < wanted && !in.ended) {
        const size_t have = in.bytes.size();
        const size_t piece = std::min(std::max(wanted - have, read_piece), in.limit - have);
        in.bytes.resize(have + piece);
        const ssize_t got = read(in.fd, in.bytes.data() + have, piece);
        const int error = errno;
        in.bytes.resize(have + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got < 0 && error == EINTR) continue;
        if (got < 0) fatal("error while reading input file \"%s\": %s\n", in.name.c_str(), std::strerror(error));
        if (got == 0) in.ended = true;
    }
    return in.bytes.size();
}

void beyond_limit_text(const InputFile& in, char* out, size_t size) {
    std::snprintf(out, size, "its picture goes on beyond the first %zu bytes that are read of an input", in.limit);
}

void refuse_beyond_limit(const InputFile& in) {
    char reason[128];
    beyond_limit_text(in, reason, sizeof reason);
    fatal("input file \"%s\" is too large: %s\n", in.name.c_str(), reason);
}

}  // namespace kolvane
