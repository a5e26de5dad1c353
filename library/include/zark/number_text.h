#pragma once

// NumberText: the one rule by which a real number becomes text, in shape
// files (separator ".") and in the window's range fields (the user's decimal
// separator). At most 15 significant digits, no trailing zeros, scientific
// form ("1E15", "1.5E-6") below 1E-4 and from 1E15 on.

#include <cstddef>
#include <string>

namespace vemu {

// Longest text NumberText produces: sign, 15 digits, separator, "E-324".
inline constexpr std::size_t kNumberTextMax = 32;

// The number text of `value` with `separator` as decimal separator.
std::string NumberText(double value, char separator);

// Writes the same text to `out` (room for kNumberTextMax bytes) and returns
// one past its last byte. Does not allocate.
char* numberTextTo(char* out, double value, char separator) noexcept;

}  // namespace vemu
