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
    // below[v]: the offsets less than v + 1 that come.
    std::vector<uint64_t> below(values + 1, 0);
    for (size_t v = 0; v < values; ++v) below[v + 1] = below[v] + count[v];
    // rest[b]: the fewest extra bits for the values from b on, in the
    // classes from c on; rest[values]: every value said.
    constexpr uint64_t none = std::numeric_limits<uint64_t>::max();
    std::vector<uint64_t> rest(values + 1, none), next(values + 1);
    rest[values] = 0;
    std::vector<std::vector<uint8_t>> choice(offset_class_count, std::vector<uint8_t>(values, 0));
    for (int c = offset_class_count - 1; c >= 0; --c) {
        next[values] = 0;
        for (size_t b = 0; b < values; ++b) {
            uint64_t best = none;
            for (int k = 0; k <= max_class_bits; ++k) {
                const size_t end = std::min(values, b + (size_t{1} << k));
                if (rest[end] == none) continue;
                const uint64_t cost = (below[end] - below[b]) * static_cast<uint64_t>(k) + rest[end];
                if (cost < best) {
                    best = cost;
                    choice[static_cast<size_t>(c)][b] = static_cast<uint8_t>(k);
                }
                if (end == values) break;
            }
            next[b] = best;
        }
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
