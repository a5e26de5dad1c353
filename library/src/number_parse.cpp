#include "zark/number_parse.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

#include "powers_of_ten.h"
#include "zark/errors.h"

namespace vemu {
namespace {

using detail::kExactPowersOfTen;
using detail::kHasWideLongDouble;
using detail::kMaxExactPowerOfTen;
using detail::kMaxWideNegativePowerOfTen;
using detail::kMaxWidePowerOfTen;
using detail::kWideNegativePowersOfTen;
using detail::kWidePowersOfTen;

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// Exponents are accumulated up to this bound and then stop growing: any
// value beyond it is far outside the double range whatever the mantissa, and
// the bound keeps the arithmetic below from overflowing.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;

// Powers of ten this far from 10^0 keep every result far from the subnormal
// range and from overflow, whatever the 19 digits.
static_assert(kMaxWideNegativePowerOfTen <= kMaxWidePowerOfTen);
constexpr int kMaxWidePower = kMaxWideNegativePowerOfTen;

// Up to 19 digits (exact in the 64-bit significand of long double) times
// 10^power, for powers up to kMaxWidePower: one multiplication by a power
// that is within a unit of the last place (ulp) leaves the long double less
// than 3 ulps from the exact value. Rounding to double then lands on the
// correct result unless a halfway point between two doubles is that close,
// which the 11 bits below a double's significand show (halfway is 1024 of
// 2048). False for the few such values and on platforms without that long
// double, for the full check.
bool parseWide(std::uint64_t digits, int power, bool negative, double& value) noexcept {
  if constexpr (!kHasWideLongDouble || std::endian::native != std::endian::little) {
    return false;
  } else {
    if (power < -kMaxWidePower || power > kMaxWidePower) return false;
    const long double wide =
        static_cast<long double>(digits) *
        (power >= 0 ? kWidePowersOfTen[power] : kWideNegativePowersOfTen[-power]);
    // On little-endian x87 the significand, with its explicit leading bit,
    // is the first 8 bytes.
    std::uint64_t significand = 0;
    std::memcpy(&significand, &wide, sizeof significand);
    constexpr std::uint64_t kBelowDouble = (std::uint64_t{1} << 11) - 1;
    constexpr std::uint64_t kHalfway = std::uint64_t{1} << 10;
    constexpr std::uint64_t kMargin = 8;
    const std::uint64_t low = significand & kBelowDouble;
    if (low + kMargin >= kHalfway && low <= kHalfway + kMargin) return false;
    const auto magnitude = static_cast<double>(wide);
    value = negative ? -magnitude : magnitude;
    return true;
  }
}

// The common case in one pass: a sign, at most 19 digits around an optional
// point, an optional short exponent, and a value that exact double
// arithmetic reaches (digits below 2^53, a power of ten up to 10^22). Anything
// else, valid or not, is left to the full check below (false).
bool parseCommon(const char* p, const char* end, double& value) noexcept {
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t digits = 0;  // wraps beyond 19 digits, which are refused
  const char* const intBegin = p;
  while (p != end && isDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
  std::int64_t count = p - intBegin;
  std::int64_t power = 0;
  if (p != end && *p == '.') {
    const char* const fracBegin = ++p;
    while (p != end && isDigit(*p)) digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
    power = -(p - fracBegin);
    count -= power;
  }
  if (count == 0 || count > 19) return false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negativeExponent = false;
    if (p != end && (*p == '-' || *p == '+')) negativeExponent = *p++ == '-';
    const char* const expBegin = p;
    int exponent = 0;
    while (p != end && isDigit(*p) && p - expBegin < 4) exponent = exponent * 10 + (*p++ - '0');
    if (p == expBegin) return false;  // "1e": the full check knows that form
    power += negativeExponent ? -exponent : exponent;
  }
  if (p != end) return false;
  if (digits == 0) {
    value = negative ? -0.0 : 0.0;
    return true;
  }
  if (digits > (std::uint64_t{1} << 53) || power < -kMaxExactPowerOfTen ||
      power > kMaxExactPowerOfTen)
    return parseWide(digits, static_cast<int>(power), negative, value);
  const auto m = static_cast<double>(digits);
  const double magnitude =
      power >= 0 ? m * kExactPowersOfTen[power] : m / kExactPowersOfTen[-power];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

NumberStatus tryParseNumber(std::string_view token, double& value) noexcept {
  if (parseCommon(token.data(), token.data() + token.size(), value)) return NumberStatus::kOk;

  // The full check: every accepted form, and the limits of the range.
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
  // added; it is what tells an overflow from an underflow below.
  const char* const mantissaBegin = p;
  bool anyNonZero = false;
  std::int64_t leadExponent = 0;
  const char* const intBegin = p;
  while (p != end && isDigit(*p)) {
    if (!anyNonZero && *p != '0') {
      anyNonZero = true;
      leadExponent = -1;  // counted up by the digits that follow it
    }
    if (anyNonZero) ++leadExponent;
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

double parseNumber(std::string_view token) {
  double value = 0.0;
  switch (tryParseNumber(token, value)) {
    case NumberStatus::kOk:
      return value;
    case NumberStatus::kOverflow:
      throw OverflowError();
    case NumberStatus::kNotANumber:
      break;
  }
  throw ConversionError(token);
}

}  // namespace vemu
