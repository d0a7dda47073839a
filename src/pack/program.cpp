// The program file: BASIC line and decruncher from $0801, directly followed
// by the packed stream. The decruncher reads the stream from its top down
// and writes the image from its top down; the stream starts below the
// image, so the writes stay above the bytes still to be read as long as
// the stream's top lies at least the stream's lead (pack/crunch.h) below
// the image's top. Nothing needs moving before or after.
#include "pack/program.h"

#include "pack/crunch.h"
#include "displayer/decruncher_layout.h"

namespace kolvane {

namespace {

// LOAD must not reach the I/O area at $D000.
constexpr int load_limit = 0xd000;

// Unpacking may take 3 s of a PAL C64's time; the builder's count of the
// decruncher's cycles is within a few per cent of the real ones.
constexpr long cycle_budget = 985248L * 285 / 100;

void put_word(std::vector<uint8_t>& file, int address, int value) {
    const size_t at = static_cast<size_t>(address - decruncher::program_start + 2);
    file[at] = static_cast<uint8_t>(value & 0xff);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

PictureProgram build_picture_program(const uint8_t* image, size_t size, int load_address, int entry) {
    PictureProgram out;
    // Size first; a picture whose many short tokens would take too long to
    // unpack is packed again with a price on every token.
    std::vector<uint8_t> stream = crunch(image, size);
    Decrunched check = decrunch(stream, size);
    for (int token_bits = 1; check.cycles > cycle_budget && token_bits <= 64; token_bits += 1 + token_bits / 4) {
        stream = crunch(image, size, token_bits);
        check = decrunch(stream, size);
    }
    const size_t lead = check.lead;
    const long stream_start = decruncher::program_start + decruncher::program_size;
    const long stream_end = stream_start + static_cast<long>(stream.size());
    const long image_end = load_address + static_cast<long>(size);
    if (stream_end > load_limit || stream_end + static_cast<long>(lead) > image_end) {
        out.problem = "the packed picture does not fit below its place in the C64's memory";
        return out;
    }

    out.file.reserve(2 + decruncher::program_size + stream.size());
    out.file.push_back(static_cast<uint8_t>(decruncher::program_start & 0xff));
    out.file.push_back(static_cast<uint8_t>(decruncher::program_start >> 8));
    out.file.insert(out.file.end(), decruncher::program_bytes, decruncher::program_bytes + decruncher::program_size);
    out.file.insert(out.file.end(), stream.begin(), stream.end());
    put_word(out.file, decruncher::stream_end_word, static_cast<int>(stream_end));
    put_word(out.file, decruncher::image_end_word, static_cast<int>(image_end));
    put_word(out.file, decruncher::entry_word, entry);
    return out;
}

}  // namespace kolvane
