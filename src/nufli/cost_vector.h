// Eight 16-bit costs in one SSE2 register, and the few operations the
// NUFLI searches build their tables and minimums from.
#pragma once

#include <cstdint>

namespace kolvane {

typedef int16_t CostVector __attribute__((vector_size(16)));

inline CostVector broadcast(int16_t v) { return CostVector{v, v, v, v, v, v, v, v}; }
inline CostVector vmin(CostVector a, CostVector b) { return a < b ? a : b; }

// The smallest of the eight lanes.
inline int16_t lane_min(CostVector v) {
    v = vmin(v, __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3));
    v = vmin(v, __builtin_shufflevector(v, v, 2, 3, 0, 1, 2, 3, 0, 1));
    v = vmin(v, __builtin_shufflevector(v, v, 1, 0, 1, 0, 1, 0, 1, 0));
    return v[0];
}

// The sum of the eight lanes (in 16 bits: the callers' sums stay below
// 32768).
inline int16_t lane_sum(CostVector v) {
    v += __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3);
    v += __builtin_shufflevector(v, v, 2, 3, 0, 1, 2, 3, 0, 1);
    v += __builtin_shufflevector(v, v, 1, 0, 1, 0, 1, 0, 1, 0);
    return v[0];
}

}  // namespace kolvane
