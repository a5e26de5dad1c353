#pragma once

#include <limits>

// The powers of ten that a double holds exactly (10^0 .. 10^22): multiplying
// or dividing an integer below 2^53 by one of them rounds once, correctly.
// The number parser and the number text take their exact shortcuts on them.

namespace vemu::detail {

inline constexpr int kMaxExactPowerOfTen = 22;
inline constexpr double kExactPowersOfTen[kMaxExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The powers of ten that an x87 extended long double (64-bit significand)
// holds exactly: 10^n = 5^n * 2^n with 5^27 < 2^64. The shortcuts that use
// them bound their error by that precision, so they are compiled out where
// long double is any other format (often just double).
inline constexpr bool kHasWideLongDouble = std::numeric_limits<long double>::digits == 64;
inline constexpr int kMaxWideExactPowerOfTen = 27;
inline constexpr long double kWideExactPowersOfTen[kMaxWideExactPowerOfTen + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

}  // namespace vemu::detail
