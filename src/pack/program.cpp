// The program file: BASIC line and decruncher from $0801, directly followed
// by the packed stream. The decruncher reads the stream from its top down
// and writes the image from its top down; the stream starts below the
// image, so the writes stay above the bytes still to be read as long as
// the stream's top lies at least the stream's lead (pack/crunch.h) below
// the image's top. Nothing needs moving before or after.
#include "pack/program.h"

#include <algorithm>
#include <compare>
#include <map>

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
    long cycles = 0;  // its unpacking, as counted, also when too long
    size_t lead = 0;
    int token_bits = 0;
    int shortest_code = 1;
};

// One packing of the image that the search may try: plain literals
// (coded_page < 0) or coded from coded_page up, at a price on tokens.
struct Probe {
    bool classes;
    int token_bits;
    int coded_page;
    auto operator<=>(const Probe&) const = default;
};

struct Image {
    const uint8_t* bytes;
    size_t size;
    long end;  // one above its top byte in the C64
    MatchTable matches;
};

// The image's top bytes from coded_page up, as crunch takes them (0 for
// plain literals, coded_page < 0).
size_t coded_top_from(long image_end, int coded_page) {
    return coded_page < 0 ? 0 : static_cast<size_t>(image_end - coded_page * 256L + 1);
}

// The stream packed so, if the reference decruncher gives the image back
// from it within the time.
Timed timed(const Image& image, const Probe& p) {
    Timed out;
    const size_t coded_top = coded_top_from(image.end, p.coded_page);
    std::vector<uint8_t> stream = crunch(image.bytes, image.size, image.matches, p.token_bits, coded_top, p.classes);
    if (stream.empty()) return out;
    const Decrunched check = decrunch(stream, image.size, coded_top, p.classes);
    if (check.image.size() != image.size || !std::equal(check.image.begin(), check.image.end(), image.bytes)) return out;
    out.cycles = check.cycles;
    if (check.cycles > cycle_budget) return out;
    out.stream = std::move(stream);
    out.lead = check.lead;
    out.shortest_code = check.shortest_code;
    out.token_bits = p.token_bits;
    return out;
}

using Packings = std::map<Probe, Timed>;

// The streams of one kind of offsets (plain bytes or classes): the plain
// form's, then the coded form's at the plain form's price on tokens (or at
// that of the other kind's plain form, when none of its own fits the time).
struct KindStreams {
    Timed plain, coded;
    int coded_page = 0;
    bool plain_done = false;  // the plain stream's search has ended
};

// The search for one kind's streams, worked out again from the packings
// made so far each time more are made: the same steps as if each packing
// were made when its step comes. False while it needs more: then `wanted`
// gets the packing it needs next, then up to `guesses` in all that it may
// need after it (the binary search's next middles, either way it goes).
//
// The plain stream: packed for size first; a picture whose many short
// tokens would take too long is packed again with a price on every token.
// The coded stream, at the plain stream's price on tokens (or at
// `fallback_bits` when no plain stream fits the time; null while that is
// not known): a coded literal takes about ten times as long as a plain
// one, so the coded part reaching lowest down (in pages) that still
// unpacks in time.
bool search_kind(const Image& image, bool classes, const int* fallback_bits, const Packings& done, KindStreams& out,
                 std::vector<Probe>& wanted, size_t guesses) {
    auto lookup = [&](const Probe& p) -> const Timed* {
        const auto it = done.find(p);
        return it == done.end() ? nullptr : &it->second;
    };
    const int first_page = static_cast<int>((image.end - static_cast<long>(image.size)) >> 8);
    const int top_page = static_cast<int>(image.end >> 8);
    // The prices on tokens the plain stream tries, in turn.
    auto next_price = [](int token_bits) { return token_bits + 1 + token_bits / 4; };
    // A guess, unless made or wanted already.
    auto guess = [&](const Probe& p) {
        if (wanted.size() < guesses && !lookup(p) && std::find(wanted.begin(), wanted.end(), p) == wanted.end())
            wanted.push_back(p);
    };
    // The middles the search may take next from (low, high), breadth first.
    auto guess_from = [&](int token_bits, int from_low, int from_high) {
        std::vector<std::pair<int, int>> open{{from_low, from_high}};
        for (size_t k = 0; k < open.size() && wanted.size() < guesses; ++k) {
            const auto [l, h] = open[k];
            if (h - l <= 1) continue;
            const int m = (l + h) / 2;
            guess({classes, token_bits, m});
            open.push_back({l, m});
            open.push_back({m, h});
        }
    };
    // The binary search's path if the time ran out at the page where the
    // line between two trials' times meets the budget: the coded part's
    // time falls about evenly with its first page. The trials taken are the
    // nearest known too slow below and fast enough above, from_low to
    // from_high; the plain stream stands for a coded part above the top.
    auto guess_path = [&](int token_bits, int from_low, int from_high) {
        const Probe* slow = nullptr;
        const Probe* fast = nullptr;
        long slow_cycles = 0, fast_cycles = 0;
        for (const auto& [p, t] : done) {
            if (p.classes != classes || p.token_bits != token_bits || t.cycles == 0) continue;
            if (p.coded_page < from_low || p.coded_page > from_high) continue;
            if (t.cycles > cycle_budget && (!slow || p.coded_page > slow->coded_page)) {
                slow = &p;
                slow_cycles = t.cycles;
            } else if (t.cycles <= cycle_budget && (!fast || p.coded_page < fast->coded_page)) {
                fast = &p;
                fast_cycles = t.cycles;
            }
        }
        const double fast_page = fast ? fast->coded_page : top_page + 1;
        if (!fast) {
            const Timed* plain = lookup({classes, token_bits, -1});
            if (!plain || plain->cycles == 0) return;
            fast_cycles = plain->cycles;
        }
        if (!slow || slow_cycles <= fast_cycles) return;
        const double at = slow->coded_page + (fast_page - slow->coded_page) * static_cast<double>(slow_cycles - cycle_budget) /
                                                   static_cast<double>(slow_cycles - fast_cycles);
        // Also the paths of the pages beside, which part from it at its end.
        for (const double page : {at, at - 1, at + 1})
            for (int l = from_low, h = from_high; h - l > 1 && wanted.size() < guesses;) {
                const int m = (l + h) / 2;
                guess({classes, token_bits, m});
                (m >= page ? h : l) = m;
            }
    };
    auto guess_coded = [&](int token_bits) {
        guess({classes, token_bits, first_page});
        guess_from(token_bits, first_page, top_page);
    };

    out = {};
    const Timed* plain = nullptr;
    for (int token_bits = 0; token_bits <= 64 && !plain; token_bits = next_price(token_bits)) {
        const Timed* t = lookup({classes, token_bits, -1});
        if (!t) {
            wanted.push_back({classes, token_bits, -1});
            // Most plain streams fit at once; once one has not, the next
            // two prices may be needed too.
            for (int b = next_price(token_bits), k = 0; token_bits > 0 && k < 2 && b <= 64; b = next_price(b), ++k)
                guess({classes, b, -1});
            guess_coded(token_bits);
            return false;
        }
        if (!t->stream.empty()) plain = t;
    }
    out.plain_done = true;
    if (plain) out.plain = *plain;
    if (!plain && !fallback_bits) return false;  // waits for the other kind's plain stream
    const int token_bits = plain ? plain->token_bits : *fallback_bits;

    int low = first_page, high = top_page;
    const Timed* first = lookup({classes, token_bits, low});
    if (!first) {
        wanted.push_back({classes, token_bits, low});
        guess_from(token_bits, low, high);
        return false;
    }
    if (!first->stream.empty()) {
        out.coded = *first;
        out.coded_page = low;
        return true;
    }
    // low does not fit, high is the top page; halve until they meet.
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        const Timed* t = lookup({classes, token_bits, middle});
        if (!t) {
            wanted.push_back({classes, token_bits, middle});
            guess_path(token_bits, low, high);
            guess_from(token_bits, low, middle);
            guess_from(token_bits, middle, high);
            return false;
        }
        if (t->stream.empty()) {
            low = middle;
        } else {
            high = middle;
            out.coded = *t;
            out.coded_page = middle;
        }
    }
    if (out.coded.stream.empty()) {
        const Timed* t = lookup({classes, token_bits, high});
        if (!t) {
            wanted.push_back({classes, token_bits, high});
            return false;
        }
        out.coded = *t;
        out.coded_page = high;
    }
    return true;
}

// Both kinds' streams. The packings the two searches need next are made in
// one batch on the workers, with those they may need after them as far as
// there are workers; with one worker only those needed.
void search_streams(const Image& image, WorkerPool* workers, KindStreams (&kinds)[2]) {
    const size_t guesses = workers ? static_cast<size_t>(std::max(workers->total(), 1)) : 1;
    Packings done;
    for (;;) {
        std::vector<Probe> wanted[2];
        const int own_bits = 0;
        const bool without = search_kind(image, false, &own_bits, done, kinds[0], wanted[0], guesses);
        // With offset classes: a search whose plain stream does not fit
        // takes its price on tokens from the plain stream without.
        const int other_bits = kinds[0].plain.stream.empty() ? 0 : kinds[0].plain.token_bits;
        const bool with = search_kind(image, true, kinds[0].plain_done ? &other_bits : nullptr, done, kinds[1],
                                      wanted[1], guesses);
        if (without && with) return;
        // The needed ones first, then the guesses of both in turn.
        std::vector<Probe> batch;
        for (size_t k = 0; k < std::max(wanted[0].size(), wanted[1].size()); ++k)
            for (const std::vector<Probe>& w : wanted)
                if (k < w.size() && (k == 0 || batch.size() < guesses)) batch.push_back(w[k]);
        std::vector<Timed> made(batch.size());
        auto make = [&](int k) { made[static_cast<size_t>(k)] = timed(image, batch[static_cast<size_t>(k)]); };
        if (workers) {
            workers->run_batch(static_cast<int>(batch.size()), make);
        } else {
            for (size_t k = 0; k < batch.size(); ++k) make(static_cast<int>(k));
        }
        for (size_t k = 0; k < batch.size(); ++k) done.emplace(batch[k], std::move(made[k]));
    }
}

}  // namespace

PictureProgram build_picture_program(const uint8_t* image_bytes, size_t size, int load_address, int entry,
                                     WorkerPool* workers) {
    PictureProgram out;
    const Image image{image_bytes, size, load_address + static_cast<long>(size), find_matches(image_bytes, size)};
    const long image_end = image.end;
    // The low forms keep the ROMs in and build their table at $9E00.
    const bool high = image_end > forms[2].table_start;
    KindStreams kinds[2];
    search_streams(image, workers, kinds);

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
        out.coded_top = coded_top_from(image_end, form.coded ? coded_page : -1);
        out.stream = stream;
        out.offset_classes = form.classes;
    }
    if (out.file.empty()) out.problem = "the packed picture does not fit below its place in the C64's memory";
    return out;
}

}  // namespace kolvane
