// Fuzz target of the BMP reader: any bytes as the input file.
#include <cstring>

#include "fuzz_support.h"
#include "io/picture_files.h"

namespace {

// Little-endian: bytes FE FF FF FF give -2. Each byte is widened to uint32_t first, so shifting a
// large top byte never reaches the sign bit of an int.
int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kolvane_fuzz;
    RunResult r = run_reader(kolvane::read_bmp, kolvane::input_bmp, data, size);
    if (r.refused) {
        if (r.warnings != 0) invariant_failed("a refused file also got warnings");
        if (r.message.empty() || r.message.back() != '\n') invariant_failed("fatal message without a newline");
        return 0;
    }
    // The size test stands first, so the header fields below are read only from at least 54 bytes.
    if (size < 54 || data[0] != 'B' || data[1] != 'M') invariant_failed("a file that is no BMP was accepted");

    const int64_t width = get32(data + 18);
    const int64_t raw_height = get32(data + 22);
    // Negated in 64 bits, so even -2147483648 has a positive counterpart.
    const int64_t height = raw_height < 0 ? -raw_height : raw_height;
    check_placed_picture(last_converter(), width, height);

    // One warning per pixel or fill byte the file lacks.
    const int64_t row_bytes = (width * 3 + 3) / 4 * 4;
    const int64_t needed = row_bytes * height;
    const uint32_t offset = static_cast<uint32_t>(get32(data + 10));
    const int64_t present = offset < size ? static_cast<int64_t>(size) - offset : 0;
    // A 1 x 1 picture needs 4 bytes; with offset 54 in a file of 56 bytes, 2 are present and 2
    // warnings are due.
    const int64_t missing = needed > present ? needed - present : 0;
    if (r.warnings != missing) invariant_failed("warnings do not match the missing bytes");

    return 0;
}
