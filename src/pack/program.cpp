// The program file: BASIC line and decruncher from $0801, directly followed
// by the packed stream. The decruncher reads the stream from its top down
// and writes the image from its top down; the stream starts below the
// image, so the writes stay above the bytes still to be read as long as
// the stream's top lies at least the stream's lead (pack/crunch.h) below
// the image's top. Nothing needs moving before or after.
#include "pack/program.h"

#include <algorithm>
#include <atomic>

#include "core/helper_thread.h"
#include "core/worker_pool.h"

#include "pack/crunch.h"
#include "pack/offset_classes.h"
#include "displayer/decruncher_coded_classes_high_layout.h"
#include "displayer/decruncher_coded_classes_layout.h"
#include "displayer/decruncher_coded_high_layout.h"
#include "displayer/decruncher_coded_layout.h"
#include "displayer/decruncher_plain_classes_high_layout.h"
#include "displayer/decruncher_plain_classes_layout.h"
#include "displayer/decruncher_plain_high_layout.h"
#include "displayer/decruncher_plain_layout.h"

namespace kolvane {

namespace {

// LOAD must not reach the I/O area at $D000.
constexpr int load_limit = 0xd000;

// Unpacking may take 3 s of a PAL C64's time; the builder's count of the
// decruncher's cycles leaves out only the odd page crossing of a pointer
// or a load, well below one per cent of the real ones.
constexpr long cycle_budget = 985248L * 296 / 100;

// One assembled form of the decruncher (see pack/decrunch.asm).
struct Form {
    bool coded, high, classes;
    const uint8_t* bytes;
    int size;
    int stream_end_word, class_table_start, image_end_word, entry_word;
    const int* coded_page_bytes;  // two, for the lowest coded page
    const int* shortest_bytes;    // two, for the shortest code length - 1
    int table_start, table_end;  // the literal table a coded form builds
};

#define KOLVANE_FORM(ns)                                                                                     \
    Form {                                                                                                   \
        ns::coded != 0, ns::high != 0, ns::classes != 0, ns::program_bytes, ns::program_size, ns::stream_end_word,             \
            ns::class_table_start, ns::image_end_word, ns::entry_word, ns::coded_page_bytes, ns::shortest_bytes, \
            ns::table_start, ns::table_end                                                                   \
    }
// Each plain form before the coded forms of its offsets, which take its
// price on tokens.
const Form forms[] = {KOLVANE_FORM(decruncher_plain),         KOLVANE_FORM(decruncher_plain_high),
                      KOLVANE_FORM(decruncher_coded),         KOLVANE_FORM(decruncher_coded_high),
                      KOLVANE_FORM(decruncher_plain_classes), KOLVANE_FORM(decruncher_plain_classes_high),
                      KOLVANE_FORM(decruncher_coded_classes), KOLVANE_FORM(decruncher_coded_classes_high)};
#undef KOLVANE_FORM

constexpr int program_start = decruncher_plain::program_start;
static_assert(decruncher_coded::program_start == program_start && decruncher_plain_high::program_start == program_start &&
              decruncher_coded_high::program_start == program_start &&
              decruncher_plain_classes::program_start == program_start &&
              decruncher_plain_classes_high::program_start == program_start &&
              decruncher_coded_classes::program_start == program_start &&
              decruncher_coded_classes_high::program_start == program_start);

void put_byte(std::vector<uint8_t>& file, int address, int value) {
    file[static_cast<size_t>(address - program_start + 2)] = static_cast<uint8_t>(value);
}

void put_word(std::vector<uint8_t>& file, int address, int value) {
    put_byte(file, address, value & 0xff);
    put_byte(file, address + 1, value >> 8);
}

struct Timed {
    std::vector<uint8_t> stream;  // empty if none is fast enough
    size_t lead = 0;
    int token_bits = 0;
    int shortest_code = 1;
};

// The stream packed so, if the reference decruncher gives the image back
// from it within the time.
Timed timed(const uint8_t* image, size_t size, size_t coded_top, int token_bits, bool classes) {
    Timed out;
    std::vector<uint8_t> stream = crunch(image, size, token_bits, coded_top, classes);
    if (stream.empty()) return out;
    const Decrunched check = decrunch(stream, size, coded_top, classes);
    if (check.image.size() != size || !std::equal(check.image.begin(), check.image.end(), image)) return out;
    if (check.cycles > cycle_budget) return out;
    out.stream = std::move(stream);
    out.lead = check.lead;
    out.shortest_code = check.shortest_code;
    out.token_bits = token_bits;
    return out;
}

// The plain stream that unpacks within the time, packed for size first; a
// picture whose many short tokens would take too long is packed again
// with a price on every token.
Timed plain_stream(const uint8_t* image, size_t size, bool classes) {
    for (int token_bits = 0; token_bits <= 64; token_bits += 1 + token_bits / 4) {
        Timed out = timed(image, size, 0, token_bits, classes);
        if (!out.stream.empty()) return out;
    }
    return {};
}

// A coded literal takes about ten times as long as a plain one: the coded
// stream whose coded part reaches lowest down (in pages) and still
// unpacks in time, at the plain stream's token price.
Timed coded_stream(const uint8_t* image, size_t size, long image_end, int token_bits, bool classes, int& coded_page) {
    auto coded_top = [&](int page) { return static_cast<size_t>(image_end - page * 256L + 1); };
    const int first_page = static_cast<int>((image_end - static_cast<long>(size)) >> 8);
    int low = first_page, high = static_cast<int>(image_end >> 8);
    Timed best = timed(image, size, coded_top(low), token_bits, classes);
    if (!best.stream.empty()) {
        coded_page = low;
        return best;
    }
    // low does not fit, high is the top page; halve until they meet.
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        Timed t = timed(image, size, coded_top(middle), token_bits, classes);
        if (t.stream.empty()) {
            low = middle;
        } else {
            high = middle;
            best = std::move(t);
            coded_page = middle;
        }
    }
    if (best.stream.empty()) {
        best = timed(image, size, coded_top(high), token_bits, classes);
        coded_page = high;
    }
    return best;
}

// The streams of one kind of offsets (plain bytes or classes): the plain
// form's, then the coded form's at the plain form's price on tokens (or
// at `fallback_bits`, that of the forms before, when no plain stream fits
// the time).
struct KindStreams {
    const uint8_t* image;
    size_t size;
    long image_end;
    bool classes;
    Timed plain, coded;
    int coded_page = 0;
    bool coded_done = false;
    std::atomic<int> finished{0};
};

void pack_plain(KindStreams& k) { k.plain = plain_stream(k.image, k.size, k.classes); }

void pack_coded(KindStreams& k, int fallback_bits) {
    const int token_bits = k.plain.stream.empty() ? fallback_bits : k.plain.token_bits;
    k.coded = coded_stream(k.image, k.size, k.image_end, token_bits, k.classes, k.coded_page);
    k.coded_done = true;
}

}  // namespace

PictureProgram build_picture_program(const uint8_t* image, size_t size, int load_address, int entry) {
    PictureProgram out;
    const long image_end = load_address + static_cast<long>(size);
    // The low forms keep the ROMs in and build their table at $9E00.
    const bool high = image_end > forms[2].table_start;
    // Both kinds of offsets are packed side by side, the classes on a
    // helper thread (where one can be started); the coded forms with
    // classes take the plain forms' price on tokens as in the order of the
    // forms: their own plain form's, else the one before.
    KindStreams kinds[2] = {{image, size, image_end, false, {}, {}}, {image, size, image_end, true, {}, {}}};
    auto with_classes = [](void* context) -> void* {
        KindStreams& k = *static_cast<KindStreams*>(context);
        pack_plain(k);
        if (!k.plain.stream.empty()) pack_coded(k, 0);
        k.finished.store(1, std::memory_order_release);
        return nullptr;
    };
    if (!start_helper_thread(with_classes, &kinds[1])) with_classes(&kinds[1]);
    pack_plain(kinds[0]);
    pack_coded(kinds[0], 0);
    wait_until_at_least(kinds[1].finished, 1);
    if (!kinds[1].coded_done) pack_coded(kinds[1], kinds[0].plain.stream.empty() ? 0 : kinds[0].plain.token_bits);

    for (const Form& form : forms) {
        if (form.high != high) continue;
        const KindStreams& kind = kinds[form.classes ? 1 : 0];
        const int coded_page = kind.coded_page;
        const Timed& packed = form.coded ? kind.coded : kind.plain;
        if (packed.stream.empty()) continue;
        const std::vector<uint8_t>& stream = packed.stream;
        const size_t lead = packed.lead;
        // A form with offset classes has them in its own bytes: the
        // stream's top 48 bytes stay out of the file, the bytes below
        // where they were.
        const size_t in_file = stream.size() - (form.classes ? 3 * offset_class_count : 0);
        const long stream_start = program_start + form.size;
        const long stream_end = stream_start + static_cast<long>(stream.size());
        const long file_end = stream_start + static_cast<long>(in_file);
        if (file_end > load_limit || stream_end + static_cast<long>(lead) > image_end) continue;
        if (form.coded && (image_end > form.table_start || form.table_end > load_limit)) continue;
        const size_t file_size = 2 + static_cast<size_t>(form.size) + in_file;
        if (!out.file.empty() && out.file.size() <= file_size) continue;

        out.file.clear();
        out.file.reserve(file_size);
        out.file.push_back(static_cast<uint8_t>(program_start & 0xff));
        out.file.push_back(static_cast<uint8_t>(program_start >> 8));
        out.file.insert(out.file.end(), form.bytes, form.bytes + form.size);
        out.file.insert(out.file.end(), stream.begin(), stream.begin() + static_cast<long>(in_file));
        for (size_t k = in_file; k < stream.size(); ++k)
            put_byte(out.file, form.class_table_start + static_cast<int>(k - in_file), stream[k]);
        put_word(out.file, form.stream_end_word, static_cast<int>(file_end));
        if (form.coded) {
            for (int k = 0; k < 2; ++k) {
                put_byte(out.file, form.coded_page_bytes[k], coded_page);
                put_byte(out.file, form.shortest_bytes[k], packed.shortest_code - 1);
            }
        }
        put_word(out.file, form.image_end_word, static_cast<int>(image_end));
        put_word(out.file, form.entry_word, entry);
        out.coded_top = form.coded ? static_cast<size_t>(image_end - coded_page * 256L + 1) : 0;
        out.stream = stream;
        out.offset_classes = form.classes;
    }
    if (out.file.empty()) out.problem = "the packed picture does not fit below its place in the C64's memory";
    return out;
}

}  // namespace kolvane
