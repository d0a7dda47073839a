// The input file, opened once and read from its start into memory, only as
// far as its reader asks and never beyond a limit. Nothing is read twice
// and nothing needs a seek, so a pipe, a FIFO or /dev/stdin works like a
// file, and a huge or endless input costs no more than the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kolvane {

// The part of a BMP, PNG or JPEG input that is read at most. A 320 x 200
// picture needs far less: a BMP 192054 bytes, an uncompressed 16-bit RGBA
// PNG about 513000, metadata besides.
constexpr size_t picture_file_limit = size_t{16} << 20;

struct InputFile {
    std::string name;
    int fd = -1;
    size_t limit = 0;
    std::vector<uint8_t> bytes;  // the file's first bytes, as far as read
    bool ended = false;          // the file ends with `bytes`

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // Closes the file: a reader may be left by an exception (the fuzzers'
    // fatal) as well as by a return.
    ~InputFile();
};

// Opens `name` for reading; fatal "can't open input file" with the reason.
void open_input_file(InputFile& in, const std::string& name, size_t limit);

// An input that is the given bytes, all of them.
void input_from_memory(InputFile& in, const std::string& name, const uint8_t* data, size_t size);

// Reads on until the first `count` bytes are there, the file ends or the
// limit is reached; returns how many bytes are there. A read error is fatal
// with the reason.
size_t fill_input(InputFile& in, size_t count);

// True when the file goes on beyond the limit: a reader that needs more has
// to refuse it.
inline bool input_cut_by_limit(const InputFile& in) { return !in.ended && in.bytes.size() >= in.limit; }

// Fatal: the picture needs more of the file than the limit lets be read.
[[noreturn]] void refuse_beyond_limit(const InputFile& in);
// The reason of that refusal, as a decoder's failure text, into `out` (no
// allocation: the decoders leave their frames by longjmp).
void beyond_limit_text(const InputFile& in, char* out, size_t size);

}  // namespace kolvane
