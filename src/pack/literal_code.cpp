// Literal codes of coded streams (see pack/crunch.h): Huffman's code for
// the literals of a parse, kept within what the 6502 decruncher walks, and
// the canonical codes of its lengths.
#include "pack/literal_code.h"

#include <algorithm>
#include <utility>

namespace kolvane {

std::array<uint32_t, 256> canonical_codes(const LiteralCode& code) {
    std::array<int, max_code_length + 2> count{};
    for (uint8_t l : code.length) ++count[l];
    count[0] = 0;
    std::array<uint32_t, max_code_length + 2> next{};
    uint32_t c = 0;
    for (int l = 1; l <= max_code_length; ++l) {
        c = (c + static_cast<uint32_t>(count[l - 1])) << 1;
        next[l] = c;
    }
    std::array<uint32_t, 256> codes{};
    for (int v = 0; v < 256; ++v)
        if (code.length[v]) codes[v] = next[code.length[v]]++;
    return codes;
}

LiteralCode literal_code(const std::array<uint64_t, 256>& counts) {
    LiteralCode code;
    std::array<uint64_t, 256> weight = counts;
    for (;;) {
        // Huffman's merging, by a heap of (weight, node); leaves 0..255.
        std::vector<std::pair<uint64_t, int>> heap;
        std::vector<int> parent(512, -1);
        for (int v = 0; v < 256; ++v)
            if (weight[v]) heap.push_back({weight[v], v});
        code.length.fill(0);
        if (heap.empty()) return code;
        if (heap.size() == 1) {
            code.length[heap[0].second] = 1;
            return code;
        }
        auto later = [](const std::pair<uint64_t, int>& a, const std::pair<uint64_t, int>& b) { return a > b; };
        std::make_heap(heap.begin(), heap.end(), later);
        int next_node = 256;
        while (heap.size() > 1) {
            std::pop_heap(heap.begin(), heap.end(), later);
            const auto a = heap.back();
            heap.pop_back();
            std::pop_heap(heap.begin(), heap.end(), later);
            const auto b = heap.back();
            heap.pop_back();
            parent[a.second] = parent[b.second] = next_node;
            heap.push_back({a.first + b.first, next_node++});
            std::push_heap(heap.begin(), heap.end(), later);
        }
        int longest = 0;
        for (int v = 0; v < 256; ++v) {
            if (!weight[v]) continue;
            int l = 0;
            for (int p = v; parent[p] >= 0; p = parent[p]) ++l;
            code.length[v] = static_cast<uint8_t>(l);
            longest = std::max(longest, l);
        }
        if (longest <= max_code_length) break;
        // Too long for the decruncher: flatten the weights and again.
        for (uint64_t& w : weight)
            if (w) w = w / 2 + 1;
    }
    // The decruncher counts the codes of a length in a byte: 256 codes of
    // length 8 become one of 7, 253 of 8 and two of 9.
    if (std::count(code.length.begin(), code.length.end(), 8) == 256) {
        std::array<int, 256> order{};
        for (int v = 0; v < 256; ++v) order[v] = v;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counts[a] > counts[b]; });
        code.length[order[0]] = 7;
        code.length[order[254]] = code.length[order[255]] = 9;
    }
    // A length without codes between the shortest and the longest: the
    // rarest literal of the next shorter length with codes moves down into
    // it (the code stays a prefix code, longer for that literal). Going
    // down, a length emptied so is filled in turn.
    std::array<int, max_code_length + 1> per_length{};
    for (uint8_t l : code.length) ++per_length[l];
    int shortest = 1, longest = max_code_length;
    while (shortest < max_code_length && per_length[static_cast<size_t>(shortest)] == 0) ++shortest;
    while (longest > shortest && per_length[static_cast<size_t>(longest)] == 0) --longest;
    for (int l = longest - 1; l > shortest; --l) {
        if (per_length[static_cast<size_t>(l)] > 0) continue;
        int from = l - 1;
        while (per_length[static_cast<size_t>(from)] == 0) --from;
        int rarest = -1;
        for (int v = 0; v < 256; ++v)
            if (code.length[v] == from && (rarest < 0 || counts[v] < counts[static_cast<size_t>(rarest)])) rarest = v;
        code.length[static_cast<size_t>(rarest)] = static_cast<uint8_t>(l);
        --per_length[static_cast<size_t>(from)];
        ++per_length[static_cast<size_t>(l)];
        // That leaves room for the commonest literal one longer to come up
        // (unless that would empty its length).
        if (per_length[static_cast<size_t>(l + 1)] < 2) continue;
        int commonest = -1;
        for (int v = 0; v < 256; ++v)
            if (code.length[v] == l + 1 && (commonest < 0 || counts[v] > counts[static_cast<size_t>(commonest)]))
                commonest = v;
        code.length[static_cast<size_t>(commonest)] = static_cast<uint8_t>(l);
        --per_length[static_cast<size_t>(l + 1)];
        ++per_length[static_cast<size_t>(l)];
    }
    return code;
}

}  // namespace kolvane
