#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "zark/errors.h"
#include "zark/shape_reader.h"

namespace vemu::detail {
namespace {

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Exponents are accumulated up to this bound and then stop growing: any
// value beyond it is far outside the double range whatever the mantissa, and
// the bound keeps the arithmetic below from overflowing.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;

}  // namespace

NumberStatus TryParseNumber(std::string_view token, double& value) noexcept {
  const char* p = token.data();
  const char* const end = p + token.size();

  while (p != end && *p == ' ') ++p;

  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }

  // Mantissa. `leadExponent` becomes the decimal exponent of its first
  // non-zero digit (d.ddd x 10^leadExponent) before the exponent part is
  // added; it is what tells an overflow from an underflow below. Up to 19
  // significant digits are also gathered into `digits`, with `scale` the
  // power of ten they stand for, for the exact fast path at the end.
  const char* const mantissaBegin = p;
  bool anyNonZero = false;
  std::int64_t leadExponent = 0;
  std::uint64_t digits = 0;
  int significant = 0;  // digits from the first non-zero one on
  std::int64_t scale = 0;
  const char* const intBegin = p;
  while (p != end && isDigit(*p)) {
    if (!anyNonZero && *p != '0') {
      anyNonZero = true;
      leadExponent = -1;  // counted up by the digits that follow it
    }
    if (anyNonZero) {
      ++leadExponent;
      if (++significant <= 19) {
        digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      } else {
        ++scale;
      }
    }
    ++p;
  }
  bool anyDigit = p != intBegin;
  bool hasPoint = false;
  if (p != end && *p == '.') {
    hasPoint = true;
    ++p;
    const char* const fracBegin = p;
    while (p != end && isDigit(*p)) {
      if (!anyNonZero && *p != '0') {
        anyNonZero = true;
        leadExponent = -static_cast<std::int64_t>(p - fracBegin) - 1;
      }
      if (anyNonZero && ++significant <= 19) {
        digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
        --scale;
      } else if (!anyNonZero) {
        --scale;
      }
      ++p;
    }
    anyDigit = anyDigit || p != fracBegin;
  }
  if (!anyDigit && !hasPoint) return NumberStatus::kNotANumber;
  const char* const mantissaEnd = p;

  // Exponent: a letter, an optional sign and a digit run that may be empty.
  const char* numberEnd = mantissaEnd;
  std::int64_t exponent = 0;
  if (p != end && (*p == 'E' || *p == 'e')) {
    ++p;
    bool negativeExponent = false;
    if (p != end && (*p == '+' || *p == '-')) {
      negativeExponent = *p == '-';
      ++p;
    }
    const char* const digitsBegin = p;
    while (p != end && isDigit(*p)) {
      if (exponent < kExponentCap) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (p != digitsBegin) numberEnd = p;  // "1.5e" is 1.5: the letter alone adds nothing
    if (negativeExponent) exponent = -exponent;
  }

  while (p != end && *p == ' ') ++p;
  if (p != end) return NumberStatus::kNotANumber;

  if (!anyNonZero) {
    // "0", ".", "-0e999": zero keeps its sign.
    value = negative ? -0.0 : 0.0;
    return NumberStatus::kOk;
  }

  // Exact fast path: digits below 2^53 are a double as they are, and so is
  // every power of ten up to 10^22, so one multiplication or division rounds
  // once, correctly. This covers the numbers exporters write.
  if (significant <= 19 && digits <= (std::uint64_t{1} << 53)) {
    const std::int64_t power = scale + exponent;
    if (power >= -22 && power <= 22) {
      static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      const auto m = static_cast<double>(digits);
      const double magnitude = power >= 0 ? m * kPowers[power] : m / kPowers[-power];
      value = negative ? -magnitude : magnitude;
      return NumberStatus::kOk;
    }
  }

  // from_chars is correctly rounded and takes "5." and ".5", but no sign of
  // "+"; the sign is applied afterwards, which rounding to nearest allows.
  double magnitude = 0.0;
  const auto result = std::from_chars(mantissaBegin, numberEnd, magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    // Both ends of the range report the same error and leave `magnitude`
    // alone; the position of the first digit tells them apart, as only
    // values below 1 can underflow.
    if (leadExponent + exponent >= 0) return NumberStatus::kOverflow;
    magnitude = 0.0;
  } else if (result.ec != std::errc() || result.ptr != numberEnd) {
    return NumberStatus::kNotANumber;  // not reached for text checked above
  }
  value = negative ? -magnitude : magnitude;
  return NumberStatus::kOk;
}

double ParseNumber(std::string_view token) {
  double value = 0.0;
  switch (TryParseNumber(token, value)) {
    case NumberStatus::kOk:
      return value;
    case NumberStatus::kOverflow:
      throw OverflowError();
    case NumberStatus::kNotANumber:
      break;
  }
  throw ConversionError(token);
}

}  // namespace vemu::detail
