// Offset classes (see pack/offset_classes.h), fitted by dynamic
// programming over the classes and the values where they start.
#include "pack/offset_classes.h"

#include <algorithm>
#include <limits>

namespace kolvane {

namespace {

constexpr int max_class_bits = 15;  // the decruncher reads at most 7 bits and a byte

}  // namespace

std::array<uint32_t, offset_class_count + 1> class_bases(const OffsetClasses& classes) {
    std::array<uint32_t, offset_class_count + 1> base{};
    for (int c = 0; c < offset_class_count; ++c) base[c + 1] = base[c] + (uint32_t{1} << classes.bits[c]);
    return base;
}

OffsetClasses fit_offset_classes(const std::vector<uint32_t>& count) {
    OffsetClasses classes;
    size_t values = count.size();
    while (values > 0 && count[values - 1] == 0) --values;
    if (values == 0) return classes;
    // The sums stay far below 2^31: at most one count per image byte, 15
    // bits each. `none` (not reachable) is above every sum, and a sum from
    // it stays above, so that it never wins against a reachable start.
    constexpr uint32_t none = uint32_t{1} << 31;
    // Past the last value a class takes no more offsets: the arrays run on
    // by the longest class, so that each class width is one shifted pass.
    const size_t span = values + (size_t{1} << max_class_bits);
    // below[v]: the offsets less than v + 1 that come.
    std::vector<uint32_t> below(span + 1, 0);
    for (size_t v = 0; v < values; ++v) below[v + 1] = below[v] + count[v];
    for (size_t v = values + 1; v <= span; ++v) below[v] = below[values];
    // rest[b]: the fewest extra bits for the values from b on, in the
    // classes from c on; rest[values] and beyond: every value said, 0 in
    // both tables for good (a pass writes only below values).
    std::vector<uint32_t> rest(span + 1, 0), next(span + 1, 0);
    std::fill(rest.begin(), rest.begin() + static_cast<long>(values), none);
    std::vector<std::vector<uint8_t>> choice(offset_class_count, std::vector<uint8_t>(values, 0));
    for (int c = offset_class_count - 1; c >= 0; --c) {
        // Widths from the narrowest up, each taken only when strictly
        // cheaper; wider classes from where the last value is already
        // covered cost no less, so they never win either.
        uint8_t* pick = choice[static_cast<size_t>(c)].data();
        uint32_t* best = next.data();
        std::fill(best, best + values, std::numeric_limits<uint32_t>::max());
        const uint32_t* low = below.data();
        for (int k = 0; k <= max_class_bits; ++k) {
            const size_t width = size_t{1} << k;
            const uint32_t* high = below.data() + width;
            const uint32_t* after = rest.data() + width;
            const uint32_t bits = static_cast<uint32_t>(k);
            for (size_t b = 0; b < values; ++b) {
                const uint32_t cost = (high[b] - low[b]) * bits + after[b];
                const bool cheaper = cost < best[b];
                best[b] = cheaper ? cost : best[b];
                pick[b] = cheaper ? static_cast<uint8_t>(k) : pick[b];
            }
        }
        for (size_t b = 0; b < values; ++b)
            if (best[b] >= none) best[b] = none;
        rest.swap(next);
    }
    size_t b = 0;
    for (int c = 0; c < offset_class_count; ++c) {
        classes.bits[static_cast<size_t>(c)] = b < values ? choice[static_cast<size_t>(c)][b] : 0;
        if (b < values) b += size_t{1} << classes.bits[static_cast<size_t>(c)];
    }
    return classes;
}

std::vector<int> offset_prices(const OffsetClasses& classes, size_t max_offset, int unreachable) {
    std::vector<int> price(max_offset + 1, unreachable);
    const auto base = class_bases(classes);
    for (int c = 0; c < offset_class_count; ++c)
        for (uint32_t v = base[c]; v < base[c + 1] && v < max_offset; ++v)
            price[v + 1] = offset_class_bits + classes.bits[static_cast<size_t>(c)];
    return price;
}

}  // namespace kolvane
