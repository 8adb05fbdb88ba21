#pragma once

// Sums of 64-bit times that stop at the limits instead of wrapping: damaged inputs and extreme
// options can carry timestamps near either end of the range.

#include <cstdint>
#include <limits>

inline int64_t SaturatingAdd(int64_t A, int64_t B) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(A, B, &sum)) return sum;
    return B > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

inline int64_t SaturatingSub(int64_t A, int64_t B) {
    int64_t difference = 0;
    if (!__builtin_sub_overflow(A, B, &difference)) return difference;
    return B < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
