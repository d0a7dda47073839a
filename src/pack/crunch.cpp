// The cruncher: an optimal parse of the image into literal runs, new
// matches and repeated matches (see pack/crunch.h for the stream), costed
// in bits. It works on the image reversed, as the decruncher sees it, and
// reverses the stream at the end.
#include "pack/crunch.h"

#include "pack/offset_classes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace kolvane {

namespace {

constexpr int end_marker = 256;          // gamma(high + 1) of the end of the stream
constexpr uint32_t end_length = 65535;   // with offset classes: gamma(length - 1) of the end
constexpr int max_offset = 255 * 256;    // high + 1 stays below the end marker
constexpr int chain_limit = 1024;      // earlier places tried per position
constexpr int all_lengths = 64;        // longer matches are tried at full length only
constexpr int literal_window = 2048;   // literal runs tried back from a position
constexpr int coding_rounds = 5;       // codes made from a parse, then parsed again
constexpr int offset_rounds = 2;       // offset classes fitted to a parse, then parsed again
constexpr int unreachable = 1 << 20;   // the price of what the stream cannot say

int gamma_bits(uint32_t n) {
    int bits = 1;
    while (n > 1) {
        bits += 2;
        n >>= 1;
    }
    return bits;
}

// Bits and bytes, in the order the decruncher takes them.
struct StreamWriter {
    std::vector<uint8_t> bytes;
    size_t bit_byte = 0;
    int bits_left = 0;

    void bit(int b) {
        if (bits_left == 0) {
            bit_byte = bytes.size();
            bytes.push_back(0);
            bits_left = 8;
        }
        --bits_left;
        if (b) bytes[bit_byte] = static_cast<uint8_t>(bytes[bit_byte] | 1 << bits_left);
    }
    void byte(uint8_t v) { bytes.push_back(v); }
    void bits(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bit(static_cast<int>(v >> i & 1));
    }
    void gamma(uint32_t n) {
        int top = 31;
        while (!(n >> top & 1)) --top;
        for (int i = top - 1; i >= 0; --i) {
            bit(0);
            bit(n >> i & 1);
        }
        bit(1);
    }
};

enum Kind : uint8_t { none, literals, new_match, repeated_match };

// The cheapest way found to reach a position, ending in a literal run or in
// a match.
struct Arrival {
    uint64_t cost = std::numeric_limits<uint64_t>::max();
    uint32_t from = 0;    // where the last token starts
    uint32_t offset = 1;  // the offset a repeated match would use
    Kind kind = none;
};

// The matches at position i of r, by growing length, each with the
// smallest offset that reaches it.
class MatchFinder {
public:
    explicit MatchFinder(const std::vector<uint8_t>& r) : r_(r), head_(65536, -1), previous_(r.size(), -1) {}

    void find(size_t i, std::vector<MatchCandidate>& out) {
        out.clear();
        const size_t n = r_.size();
        if (i + 1 >= n) return;
        const int key = r_[i] | r_[i + 1] << 8;
        uint32_t best = 1;
        int steps = 0;
        for (int p = head_[key]; p >= 0 && steps < chain_limit; p = previous_[p], ++steps) {
            const size_t offset = i - static_cast<size_t>(p);
            if (offset > max_offset) break;
            if (i + best >= n || r_[p + best] != r_[i + best]) continue;
            size_t length = 0;
            while (i + length < n && r_[p + length] == r_[i + length]) ++length;
            if (length > best) {
                best = static_cast<uint32_t>(length);
                out.push_back({static_cast<uint32_t>(offset), best});
                if (i + best >= n) break;
            }
        }
    }

    void insert(size_t i) {
        if (i + 1 >= r_.size()) return;
        const int key = r_[i] | r_[i + 1] << 8;
        previous_[i] = head_[key];
        head_[key] = static_cast<int>(i);
    }

private:
    const std::vector<uint8_t>& r_;
    std::vector<int> head_;
    std::vector<int> previous_;
};

// Every length up to all_lengths, then only the longest.
template <typename T>
T next_length(T length, T longest) {
    return length < all_lengths || length == longest ? length + 1 : longest;
}

size_t common_length(const std::vector<uint8_t>& r, size_t i, size_t offset) {
    if (offset > i) return 0;
    size_t length = 0;
    while (i + length < r.size() && r[i + length - offset] == r[i + length]) ++length;
    return length;
}

struct Token {
    Kind kind;
    uint32_t from, length, offset;
};

MatchTable find_matches_reversed(const std::vector<uint8_t>& r) {
    MatchTable table;
    const size_t n = r.size();
    table.start.reserve(n + 1);
    MatchFinder finder(r);
    std::vector<MatchCandidate> candidates;
    // A long match found at some position also holds, one byte shorter, at
    // the next: positions inside it are not searched again.
    MatchCandidate carried{0, 0};
    for (size_t i = 0; i < n; ++i) {
        table.start.push_back(static_cast<uint32_t>(table.all.size()));
        if (i > 0) {
            if (carried.length > all_lengths) {
                candidates.assign(1, carried);
            } else {
                finder.find(i, candidates);
            }
            table.all.insert(table.all.end(), candidates.begin(), candidates.end());
            if (!candidates.empty() && candidates.back().length > carried.length) carried = candidates.back();
        }
        finder.insert(i);
        if (carried.length > 0) --carried.length;
    }
    table.start.push_back(static_cast<uint32_t>(table.all.size()));
    return table;
}

// The cheapest start of a literal run ending at i, among the match ends j
// whose run length i - j has one gamma size: the window of lengths
// [2^k, 2^(k+1)) slides along with i. Kept as a deque of rising j whose
// values (the arrival's cost less the literals before j) rise too, the
// smallest j first among equal values, so that its front is what a scan
// of all j upwards, keeping the first strictly cheaper, would take.
struct RunWindow {
    std::vector<uint32_t> j;
    size_t front = 0;
    void push(uint32_t k, const std::vector<int64_t>& value) {
        while (j.size() > front && value[j.back()] > value[k]) j.pop_back();
        j.push_back(k);
    }
    void drop_below(size_t k) {
        while (j.size() > front && j[front] < k) ++front;
    }
    bool empty() const { return j.size() == front; }
};

// The cheapest tokens for r (the image as the decruncher writes it): the
// literals of runs that start below `coded_top` at their prices in
// `coded_bits`, the others at 8 bits.
std::vector<Token> parse(const std::vector<uint8_t>& r, const MatchTable& matches, int token_bits,
                         const std::array<int, 256>& coded_bits, size_t coded_top, const std::vector<int>& offset_price) {
    const size_t n = r.size();
    // literal_sum[mode][i]: the price of r[0..i) as literals of a run that
    // starts in the coded part (0) or below it (1). A coded run goes on
    // plain from its first whole page below the coded part (see
    // pack/crunch.h); priced as if it did so at the part's end.
    std::array<std::vector<uint64_t>, 2> literal_sum{std::vector<uint64_t>(n + 1, 0), std::vector<uint64_t>(n + 1, 0)};
    for (size_t i = 0; i < n; ++i) {
        literal_sum[0][i + 1] = literal_sum[0][i] + (i < coded_top ? static_cast<uint64_t>(coded_bits[r[i]]) : 8);
        literal_sum[1][i + 1] = literal_sum[1][i] + 8;
    }
    auto mode = [coded_top](size_t j) { return j < coded_top ? 0 : 1; };

    // at_literal[i]: reached by a literal run ending at i; at_match[i]: by
    // a match ending at i. Position 0 is the start, before the first run.
    std::vector<Arrival> at_literal(n + 1), at_match(n + 1);
    at_match[0].cost = 0;
    // run_value[j]: what a literal run from j costs before its length and
    // its literals' prices from 0 on.
    constexpr int64_t unreached = std::numeric_limits<int64_t>::max();
    std::vector<int64_t> run_value(n + 1, unreached);
    constexpr int window_classes = 12;  // run lengths 1 .. literal_window
    static_assert(1 << (window_classes - 1) == literal_window);
    // Per mode of the run's start; every coded start lies below every plain one.
    std::array<std::array<RunWindow, window_classes>, 2> windows;

    auto offer = [token_bits](Arrival& a, uint64_t cost, uint32_t from, uint32_t offset, Kind kind) {
        cost += static_cast<uint64_t>(token_bits);
        if (cost < a.cost) a = {cost, from, offset, kind};
    };

    for (size_t i = 0; i <= n; ++i) {
        // Literal runs ending at i: from a match (or the start) within the
        // window, or the run that ended at i - 1 made one longer.
        if (i > 0) {
            // From the longest runs (the smallest j) to the shortest, so
            // that of equal costs the smallest j wins.
            for (int m = 0; m < 2; ++m) {
                for (int k = window_classes - 1; k >= 0; --k) {
                    RunWindow& w = windows[static_cast<size_t>(m)][static_cast<size_t>(k)];
                    const size_t shortest = size_t{1} << k;
                    if (i >= shortest && run_value[i - shortest] != unreached && mode(i - shortest) == m)
                        w.push(static_cast<uint32_t>(i - shortest), run_value);
                    const size_t longest = std::min<size_t>(2 * shortest - 1, literal_window);
                    if (i > longest) w.drop_below(i - longest);
                    if (w.empty()) continue;
                    const size_t j = w.j[w.front];
                    const auto cost = static_cast<uint64_t>(run_value[j] + 2 * k + 1 +
                                                            static_cast<int64_t>(literal_sum[static_cast<size_t>(m)][i]));
                    offer(at_literal[i], cost, static_cast<uint32_t>(j), j == 0 ? 1 : at_match[j].offset, literals);
                }
            }
            const Arrival& longer = at_literal[i - 1];
            if (longer.kind == literals) {
                const size_t j = longer.from;
                const std::vector<uint64_t>& sum = literal_sum[static_cast<size_t>(mode(j))];
                const uint64_t cost =
                    at_match[j].cost + (j == 0 ? 0 : 1) + gamma_bits(static_cast<uint32_t>(i - j)) + sum[i] - sum[j];
                offer(at_literal[i], cost, static_cast<uint32_t>(j), longer.offset, literals);
            }
        }
        if (i == n) break;
        if (at_match[i].cost != std::numeric_limits<uint64_t>::max())
            run_value[i] = static_cast<int64_t>(at_match[i].cost) + (i == 0 ? 0 : 1) -
                           static_cast<int64_t>(literal_sum[static_cast<size_t>(mode(i))][i]);

        // Repeated match after a literal run.
        const Arrival& lit = at_literal[i];
        if (lit.kind == literals) {
            const size_t length = common_length(r, i, lit.offset);
            for (size_t len = 1; len <= length; len = next_length(len, length)) {
                offer(at_match[i + len], lit.cost + 1 + gamma_bits(static_cast<uint32_t>(len)),
                      static_cast<uint32_t>(i), lit.offset, repeated_match);
            }
        }

        // New matches, after either kind of token.
        const Arrival& base = at_match[i].cost < lit.cost ? at_match[i] : lit;
        if (i > 0 && base.cost != std::numeric_limits<uint64_t>::max()) {
            const MatchCandidate* first = matches.all.data() + matches.start[i];
            const MatchCandidate* end = matches.all.data() + matches.start[i + 1];
            for (const MatchCandidate* c = first; c != end; ++c) {
                const MatchCandidate& m = *c;
                // Longer matches lie farther away: past the last class, none.
                if (offset_price[m.offset] >= unreachable) break;
                const uint64_t head = base.cost + 1 + static_cast<uint64_t>(offset_price[m.offset]);
                const uint32_t shortest = c == first ? 2 : (c - 1)->length + 1;
                for (uint32_t len = shortest; len <= m.length; len = next_length(len, m.length)) {
                    offer(at_match[i + len], head + gamma_bits(len - 1), static_cast<uint32_t>(i), m.offset,
                          new_match);
                }
            }
        }
    }

    // Walk back from the end.
    std::vector<Token> tokens;
    bool in_literal = at_literal[n].cost <= at_match[n].cost;
    for (size_t i = n; i > 0;) {
        const Arrival& a = in_literal ? at_literal[i] : at_match[i];
        tokens.push_back({a.kind, a.from, static_cast<uint32_t>(i - a.from), a.offset});
        i = a.from;
        in_literal = a.kind == repeated_match;
        if (a.kind == new_match) {
            // A new match may follow either kind of token: take the one its
            // cost was counted from.
            in_literal = at_literal[i].cost <= at_match[i].cost;
        }
    }
    std::reverse(tokens.begin(), tokens.end());
    return tokens;
}

// The bits of offset o as gamma(high + 1) and the low byte, price[o].
std::vector<int> gamma_offset_prices() {
    std::vector<int> price(max_offset + 1, unreachable);
    for (int o = 1; o <= max_offset; ++o) price[static_cast<size_t>(o)] = gamma_bits(static_cast<uint32_t>((o - 1) / 256 + 1)) + 8;
    return price;
}

// The offset classes the new matches of the tokens need.
OffsetClasses fit_classes(const std::vector<Token>& tokens) {
    std::vector<uint32_t> count;
    for (const Token& t : tokens) {
        if (t.kind != new_match) continue;
        if (count.size() < t.offset) count.resize(t.offset, 0);
        ++count[t.offset - 1];
    }
    return fit_offset_classes(count);
}

// The stream of the tokens, in C64 memory order: on top the offset
// classes (with `classes`), then the code lengths (with `code`), then the
// tokens; with `code`, the literals of runs that start below coded_top as
// its codes. Empty if such a literal has no code.
std::vector<uint8_t> write_stream(const std::vector<Token>& tokens, const std::vector<uint8_t>& r,
                                  const LiteralCode* code, size_t coded_top, const OffsetClasses* classes) {
    StreamWriter w;
    // The classes' bits, their bases' low bytes and high bytes, 16 each, at
    // rising addresses below: also from the top down.
    using Bases = std::array<uint32_t, offset_class_count + 1>;
    const Bases base = classes ? class_bases(*classes) : Bases{};
    for (int j = classes ? 3 * offset_class_count - 1 : -1; j >= 0; --j) {
        const int c = j % offset_class_count;
        const uint32_t v = j < offset_class_count ? classes->bits[static_cast<size_t>(c)]
                           : j < 2 * offset_class_count ? base[static_cast<size_t>(c)] & 255
                                                        : base[static_cast<size_t>(c)] >> 8 & 255;
        w.byte(static_cast<uint8_t>(v));
    }
    // The code lengths: each as its change from the one before.
    std::array<uint32_t, 256> codes{};
    if (code) {
        codes = canonical_codes(*code);
        int before = 0;
        for (int v = 0; v < 256; ++v) {
            const int d = code->length[static_cast<size_t>(v)] - before;
            w.gamma(static_cast<uint32_t>(d >= 0 ? 2 * d + 1 : -2 * d));
            before += d;
        }
    }
    // The offset of a new match: in its class, or as gamma(high + 1) and
    // the low byte. The end: a new match of class 0 (no offset bits taken)
    // one too long, or gamma(high + 1) = 256.
    auto offset = [&](uint32_t o) {
        if (!classes) {
            w.gamma(o / 256 + 1);
            w.byte(static_cast<uint8_t>(o & 255));
            return;
        }
        // The class, then its bits: above 8 the high ones first and then
        // the low byte whole.
        int c = 0;
        while (o >= base[static_cast<size_t>(c) + 1]) ++c;
        w.bits(static_cast<uint32_t>(c), offset_class_bits);
        const int extra = classes->bits[static_cast<size_t>(c)];
        const uint32_t v = o - base[static_cast<size_t>(c)];
        if (extra >= 8) {
            w.bits(v >> 8, extra - 8);
            w.byte(static_cast<uint8_t>(v & 255));
        } else {
            w.bits(v, extra);
        }
    };
    Kind previous = none;
    for (const Token& t : tokens) {
        if (t.kind == literals) {
            if (previous != none) w.bit(0);
            w.gamma(t.length);
            // Coded in parts as the decruncher writes them: length's low
            // byte first, then whole pages, each coded if it starts in the
            // coded part.
            bool coded = code && t.from < coded_top;
            for (uint32_t k = 0; k < t.length; ++k) {
                const uint8_t v = r[t.from + k];
                if (k >= (t.length & 255) && (k - (t.length & 255)) % 256 == 0) coded = coded && t.from + k < coded_top;
                if (!coded) {
                    w.byte(v);
                    continue;
                }
                if (code->length[v] == 0) return {};
                for (int b = code->length[v] - 1; b >= 0; --b) w.bit(static_cast<int>(codes[v] >> b & 1));
            }
        } else if (t.kind == repeated_match) {
            w.bit(0);
            w.gamma(t.length);
        } else {
            w.bit(1);
            offset(t.offset - 1);
            w.gamma(t.length - 1);
        }
        previous = t.kind;
    }
    w.bit(1);
    if (classes) {
        offset(base[0]);
        w.gamma(end_length);
    } else {
        w.gamma(end_marker);
    }
    std::reverse(w.bytes.begin(), w.bytes.end());
    return w.bytes;
}

}  // namespace

MatchTable find_matches(const uint8_t* data, size_t size) {
    std::vector<uint8_t> r(data, data + size);
    std::reverse(r.begin(), r.end());
    return find_matches_reversed(r);
}

std::vector<uint8_t> crunch(const uint8_t* data, size_t size, int token_bits, size_t coded_top, bool offset_classes) {
    return crunch(data, size, find_matches(data, size), token_bits, coded_top, offset_classes);
}

std::vector<uint8_t> crunch(const uint8_t* data, size_t size, const MatchTable& matches, int token_bits, size_t coded_top,
                            bool offset_classes) {
    std::vector<uint8_t> r(data, data + size);
    std::reverse(r.begin(), r.end());
    std::array<int, 256> bits;
    bits.fill(8);
    // With offset classes: fitted to a parse, then parsed again.
    OffsetClasses classes;
    const OffsetClasses* in_classes = offset_classes ? &classes : nullptr;
    auto prices = [&] { return offset_classes ? offset_prices(classes, max_offset, unreachable) : gamma_offset_prices(); };
    std::vector<Token> tokens = parse(r, matches, token_bits, bits, 0, prices());
    for (int round = 0; offset_classes && round < offset_rounds; ++round) {
        classes = fit_classes(tokens);
        tokens = parse(r, matches, token_bits, bits, 0, prices());
    }
    if (coded_top == 0) {
        if (offset_classes) classes = fit_classes(tokens);
        return write_stream(tokens, r, nullptr, 0, in_classes);
    }

    // Coded: the code from the literals of the plain parse, then parsed
    // again at the code's prices, a few times; the shortest stream wins.
    std::vector<uint8_t> best;
    for (int round = 0; round < coding_rounds; ++round) {
        std::array<uint64_t, 256> counts{};
        for (const Token& t : tokens)
            if (t.kind == literals && t.from < coded_top)
                for (uint32_t k = 0; k < t.length; ++k) ++counts[r[t.from + k]];
        const LiteralCode code = literal_code(counts);
        if (offset_classes) classes = fit_classes(tokens);
        std::vector<uint8_t> stream = write_stream(tokens, r, &code, coded_top, in_classes);
        if (!stream.empty() && (best.empty() || stream.size() < best.size())) best = std::move(stream);
        if (round + 1 == coding_rounds) break;
        // A byte value without a code costs more than any match.
        for (int v = 0; v < 256; ++v) bits[v] = code.length[v] ? code.length[v] : 1 << 20;
        tokens = parse(r, matches, token_bits, bits, coded_top, prices());
    }
    return best;
}

}  // namespace kolvane
