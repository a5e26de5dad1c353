#pragma once

// The reader's number rule: the one text form a number token may take.

#include <string_view>

namespace vemu {

// Parses a number token of the accepted form: optional spaces, an optional
// sign, digits with an optional "." and digits (at least a digit or the
// point), an optional exponent ("E"/"e", optional sign, possibly no digits),
// optional spaces. Correctly rounded; "-0" is negative zero; values below the
// double range become subnormal or zero. Throws ConversionError for any other
// form and OverflowError beyond the double range.
double parseNumber(std::string_view token);

enum class NumberStatus { kOk, kNotANumber, kOverflow };
// The non-throwing core of parseNumber; `value` holds the number when the
// result is kOk.
NumberStatus tryParseNumber(std::string_view token, double& value) noexcept;

}  // namespace vemu
