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

// Powers of ten in x87 extended long double (64-bit significand): exact up
// to 10^27 (10^n = 5^n * 2^n with 5^27 < 2^64), and beyond that, like the
// negative ones, within one unit of the last place, as the language promises
// for a literal. The shortcuts that use them bound their error by that
// precision, so they are compiled out where long double is any other format
// (often just double).
inline constexpr bool kHasWideLongDouble = std::numeric_limits<long double>::digits == 64;
inline constexpr int kMaxWidePowerOfTen = 75;
inline constexpr long double kWidePowersOfTen[kMaxWidePowerOfTen + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L,
    1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L,
    1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L, 1e32L, 1e33L, 1e34L, 1e35L, 1e36L, 1e37L, 1e38L,
    1e39L, 1e40L, 1e41L, 1e42L, 1e43L, 1e44L, 1e45L, 1e46L, 1e47L, 1e48L, 1e49L, 1e50L, 1e51L,
    1e52L, 1e53L, 1e54L, 1e55L, 1e56L, 1e57L, 1e58L, 1e59L, 1e60L, 1e61L, 1e62L, 1e63L, 1e64L,
    1e65L, 1e66L, 1e67L, 1e68L, 1e69L, 1e70L, 1e71L, 1e72L, 1e73L, 1e74L, 1e75L};
inline constexpr int kMaxWideNegativePowerOfTen = 60;
inline constexpr long double kWideNegativePowersOfTen[kMaxWideNegativePowerOfTen + 1] = {
    1e-0L,  1e-1L,  1e-2L,  1e-3L,  1e-4L,  1e-5L,  1e-6L,  1e-7L,  1e-8L,  1e-9L,  1e-10L,
    1e-11L, 1e-12L, 1e-13L, 1e-14L, 1e-15L, 1e-16L, 1e-17L, 1e-18L, 1e-19L, 1e-20L, 1e-21L,
    1e-22L, 1e-23L, 1e-24L, 1e-25L, 1e-26L, 1e-27L, 1e-28L, 1e-29L, 1e-30L, 1e-31L, 1e-32L,
    1e-33L, 1e-34L, 1e-35L, 1e-36L, 1e-37L, 1e-38L, 1e-39L, 1e-40L, 1e-41L, 1e-42L, 1e-43L,
    1e-44L, 1e-45L, 1e-46L, 1e-47L, 1e-48L, 1e-49L, 1e-50L, 1e-51L, 1e-52L, 1e-53L, 1e-54L,
    1e-55L, 1e-56L, 1e-57L, 1e-58L, 1e-59L, 1e-60L};

}  // namespace vemu::detail
