#pragma once

// The powers of ten that a double holds exactly (10^0 .. 10^22): multiplying
// or dividing an integer below 2^53 by one of them rounds once, correctly.
// The number parser and the number text take their exact shortcuts on them.

namespace vemu::detail {

inline constexpr int kMaxExactPowerOfTen = 22;
inline constexpr double kExactPowersOfTen[kMaxExactPowerOfTen + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace vemu::detail
