// Writing output files so that each appears complete or not at all: the
// bytes go to a new temporary file in the target's folder, which is renamed
// over the target once it is complete and closed. A run that fails or is
// killed leaves the target as it was and removes its temporary file (see
// io/temporary_files); two runs writing the same name leave one run's
// complete file. Every failure ends the conversion with the system's reason.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstring>

#include "io/output_target.h"
#include "io/picture_files.h"
#include "io/temporary_files.h"

namespace kolvane {

namespace {

struct OutputFile {
    const std::string& name;  // as the user gave it, for the messages
    OutputTarget target;
    std::string temporary;    // replace_whole only
    int temporary_slot = -1;
    int fd = -1;
};

// A hidden name that no other run picks: 8 letters and digits from the
// process id, the time and a count, mixed (splitmix64). A name that exists
// all the same is passed over by open(O_EXCL).
std::string temporary_name(const std::string& folder) {
    static uint64_t count = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = static_cast<uint64_t>(getpid()) << 40 ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                 static_cast<uint64_t>(now.tv_nsec) ^ ++count * 0x9E3779B97F4A7C15ull;
    x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ x >> 27) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = folder + "/.kolvane-";
    for (int i = 0; i < 8; ++i, x /= 36) name += letters[x % 36];
    return name;
}

// The new file takes the old one's permissions and, where the system lets
// it, its owner, as a file written over in place would keep them.
void keep_old_attributes(const OutputFile& f) {
    const struct stat& old = f.target.status;
    if (fchmod(f.fd, old.st_mode & 0777) != 0) return;
    struct stat now{};
    if (fstat(f.fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
        if (fchown(f.fd, old.st_uid, old.st_gid) != 0) return;
}

int open_temporary(OutputFile& f) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        f.temporary = temporary_name(f.target.folder);
        // Remembered before it exists, so that no signal finds it unknown.
        f.temporary_slot = remember_temporary_file(f.temporary.c_str());
        f.fd = open(f.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (f.fd >= 0) {
            if (f.target.exists) keep_old_attributes(f);
            return 0;
        }
        const int error = errno;
        forget_temporary_file(f.temporary_slot);
        f.temporary_slot = -1;
        if (error != EEXIST) return error;
    }
    return EEXIST;
}

void open_output(const Converter& c, OutputFile& f) {
    f.target = usable_output_target(c, f.name);
    int error = 0;
    switch (f.target.way) {
        case replace_whole: error = open_temporary(f); break;
        case write_to_device: f.fd = open(f.target.path.c_str(), O_WRONLY | O_CLOEXEC); break;
        case write_in_place: f.fd = open(f.target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); break;
    }
    if (error == 0 && f.fd < 0) error = errno;
    if (error != 0) cant_open_output(f.name, error);
}

[[noreturn]] void write_failed(OutputFile& f, int error) {
    if (f.target.way == replace_whole) {
        unlink(f.temporary.c_str());
        forget_temporary_file(f.temporary_slot);
    } else if (f.target.way == write_in_place && f.fd >= 0) {
        // Empty rather than new bytes followed by the old file's rest.
        if (ftruncate(f.fd, 0) != 0) {}
    }
    if (f.fd >= 0) close(f.fd);
    fatal("error while writing output file \"%s\": %s\n", f.name.c_str(), std::strerror(error));
}

void write_bytes(OutputFile& f, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t done = write(f.fd, data, length);
        if (done < 0) {
            if (errno == EINTR) continue;
            write_failed(f, errno);
        }
        data += done;
        length -= static_cast<size_t>(done);
    }
}

void finish_output(OutputFile& f) {
    const int fd = f.fd;
    f.fd = -1;
    if (close(fd) != 0) write_failed(f, errno);
    if (f.target.way != replace_whole) return;
    if (rename(f.temporary.c_str(), f.target.path.c_str()) != 0) write_failed(f, errno);
    forget_temporary_file(f.temporary_slot);
}

}  // namespace

void write_complete_file(const Converter& c, const std::string& name, std::initializer_list<ByteSpan> parts) {
    OutputFile f{name, {}, {}, -1, -1};
    open_output(c, f);
    for (const ByteSpan& part : parts) write_bytes(f, static_cast<const uint8_t*>(part.data), part.size);
    finish_output(f);
}

}  // namespace kolvane
