#include "zark/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "powers_of_ten.h"

namespace vemu {
namespace {

constexpr int kMaxDigits = 15;

struct Decimal {
  char digits[32];  // d1 ... dn, no trailing zeros, d1 != '0'; room for copyDigits
  int count;        // n, 1..15
  int exponent;     // E: the value is 0.d1...dn x 10^E
};

// Splits to_chars' scientific text "d[.ddd]e[+-]xx" into its digits (without
// the point) and the exponent of the first digit.
int splitScientific(const char* first, const char* last, char* digits, int& count) noexcept {
  count = 0;
  const char* p = first;
  for (; p != last && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  ++p;  // 'e'
  const bool negative = *p == '-';
  ++p;  // the exponent always carries a sign
  int exponent = 0;
  for (; p != last; ++p) exponent = exponent * 10 + (*p - '0');
  return negative ? -exponent : exponent;
}

// Writes the 15 decimal digits of `value` (below 10^15, leading zeros
// included), two at a time in 32-bit arithmetic.
void writeFifteenDigits(char* out, std::uint64_t value) noexcept {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  auto high = static_cast<std::uint32_t>(value / 100'000'000);  // 7 digits
  auto low = static_cast<std::uint32_t>(value % 100'000'000);   // 8 digits
  for (int i = 14; i >= 8; i -= 2) {
    std::memcpy(out + i - 1, kPairs + std::size_t{2} * (low % 100), 2);
    low /= 100;
  }
  for (int i = 6; i >= 1; i -= 2) {
    std::memcpy(out + i - 1, kPairs + std::size_t{2} * (high % 100), 2);
    high /= 100;
  }
  out[0] = static_cast<char>('0' + high);
}

// Stores a result of 15 digits (units of the 15th digit, the first digit at
// 10^exponent10); a result of 10^15 units has carried all nines out of the
// first digit and is 1 at the next power of ten.
void putDecimal(std::uint64_t result, int exponent10, char* digits, int& count,
                int& sciExponent) noexcept {
  if (result >= 1'000'000'000'000'000) {
    digits[0] = '1';
    count = 1;
    sciExponent = exponent10 + 1;
    return;
  }
  writeFifteenDigits(digits, result);
  count = kMaxDigits;
  sciExponent = exponent10;
}

// Finds the decimal of 15 significant digits whose nearest double is
// `magnitude`, if there is one within reach of exact double arithmetic
// (powers of ten up to 10^22 and integers below 2^53 are exact, so each
// conversion below rounds once). Writes its 15 digits and the exponent of
// the first one.
bool shortDecimal(double magnitude, char* digits, int& count, int& sciExponent) noexcept {
  if (!(magnitude >= 1e-8 && magnitude < 1e36)) return false;
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int binaryExponent = static_cast<int>(bits >> 52) - 1023;  // floor(log2(magnitude))
  // floor(log10(magnitude)), or one less (78913 / 2^18 is log10(2) from below).
  int exponent10 = (binaryExponent * 78913) >> 18;
  if (exponent10 + 1 <= detail::kMaxExactPowerOfTen && exponent10 + 1 >= 0 &&
      magnitude >= detail::kExactPowersOfTen[exponent10 + 1]) {
    ++exponent10;
  }
  const int scale = 14 - exponent10;
  if (scale > detail::kMaxExactPowerOfTen || scale < -detail::kMaxExactPowerOfTen) return false;
  const double scaled = scale >= 0 ? magnitude * detail::kExactPowersOfTen[scale]
                                   : magnitude / detail::kExactPowersOfTen[-scale];
  if (!(scaled >= 1e14 - 0.5 && scaled < 1e15 - 0.5)) return false;
  // Below 2^52, adding and taking away 2^52 rounds to the nearest integer,
  // ties to even, in the default rounding mode.
  constexpr double kRounder = 4503599627370496.0;
  const double rounded = (scaled + kRounder) - kRounder;
  const double back = scale >= 0 ? rounded / detail::kExactPowersOfTen[scale]
                                 : rounded * detail::kExactPowersOfTen[-scale];
  if (back != magnitude) return false;
  writeFifteenDigits(digits, static_cast<std::uint64_t>(rounded));
  count = kMaxDigits;
  sciExponent = exponent10;
  return true;
}

// Whether m * 2^q >= n * 10^p exactly, for p < 0, when the 128-bit
// arithmetic allows (`ok` turns false when it does not).
bool atLeast(std::uint64_t m, int q, std::uint64_t n, int p, bool& ok) noexcept {
  static constexpr std::uint64_t kPowersOfFive[] = {1ull,
                                                    5ull,
                                                    25ull,
                                                    125ull,
                                                    625ull,
                                                    3125ull,
                                                    15625ull,
                                                    78125ull,
                                                    390625ull,
                                                    1953125ull,
                                                    9765625ull,
                                                    48828125ull,
                                                    244140625ull,
                                                    1220703125ull,
                                                    6103515625ull,
                                                    30517578125ull,
                                                    152587890625ull,
                                                    762939453125ull,
                                                    3814697265625ull,
                                                    19073486328125ull,
                                                    95367431640625ull,
                                                    476837158203125ull,
                                                    2384185791015625ull};
  // m * 2^q >= n * 5^p * 2^p  <=>  m * 5^-p * 2^(q - p) >= n
  __extension__ typedef unsigned __int128 u128;
  const u128 lhs = static_cast<u128>(m) * kPowersOfFive[-p];
  const int shift = q - p;
  if (shift >= 0) {
    if (shift >= 12) return true;  // lhs >= 2^52 and n < 2^62
    return (lhs << shift) >= n;
  }
  if (-shift > 64) {
    ok = false;
    return false;
  }
  return lhs >= (static_cast<u128>(n) << -shift);
}

// The exact route for magnitudes from 1E-5 up to 1E15, where fixed-point
// numbers are written: instead of printing 18 digits, decide the 15-digit
// result by comparing the value exactly with the point from which its
// rounding to 18 digits and then to 15 goes up. Returns false outside that
// range, for the general route.
bool roundedDecimal(double magnitude, char* digits, int& count, int& sciExponent) noexcept {
  if (!(magnitude >= 1e-5 && magnitude < 1e15)) return false;
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int q = static_cast<int>(bits >> 52) - 1075;  // magnitude = m * 2^q
  bool ok = true;

  // floor(log10(magnitude)): the estimate is exact or one too small.
  int exponent10 = ((q + 52) * 78913) >> 18;
  const int next = exponent10 + 1;
  if (next >= 0 ? magnitude >= detail::kExactPowersOfTen[next] : atLeast(m, q, 1, next, ok))
    ++exponent10;
  if (!ok || exponent10 < -5 || exponent10 > 14) return false;

  // Units of the 15th digit are 10^(exponent10 - 14); the result A is the
  // number of them such that T(A - 1) <= magnitude < T(A), where
  // T(k) = (k + 0.4995) units: from there the 18-digit rounding reaches
  // k + 0.5 units (a tie at T itself goes to the even ...500), and the
  // 15-digit rounding goes up. T(k) = (2000k + 999) * 10^(exponent10 - 17) / 2.
  const int p = exponent10 - 17;
  const double scaled = magnitude * detail::kExactPowersOfTen[14 - exponent10];  // close to A
  const auto estimate = static_cast<std::uint64_t>(std::llround(scaled));
  std::uint64_t result = estimate;
  if (atLeast(m, q + 1, 2000 * estimate + 999, p, ok)) {
    result = estimate + 1;
  } else if (!atLeast(m, q + 1, 2000 * (estimate - 1) + 999, p, ok)) {
    result = estimate - 1;
  }
  if (!ok) return false;
  putDecimal(result, exponent10, digits, count, sciExponent);
  return true;
}

// Magnitudes from 1E-60 up to 1E-5, beyond the reach of the exact comparison
// above (and common: trigonometry leaves 6.12323399573677E-17 of a zero): the
// same turning points T(k), with the value scaled to units of its 15th digit
// in long double. The power of ten it takes is off by at most 2^-63 of
// itself, and the scaling rounds at most twice, by at most 2^-64 each time,
// so below 10^15 units the result is off by less than 2.2e-4 units. It
// stands only where the value is farther than kTurningMargin from T(k); the
// rest (about 0.2 %) go the general route. The decade needs no exact check:
// within the error of 10^n, both decades give "1" at 10^n.
bool smallDecimal(double magnitude, char* digits, int& count, int& sciExponent) noexcept {
  if constexpr (!detail::kHasWideLongDouble) {
    return false;
  } else {
    if (!(magnitude >= 1e-60 && magnitude < 1e-5)) return false;
    constexpr long double kTurningPoint = 0.4995L;
    constexpr long double kTurningMargin = 1e-3L;
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int binaryExponent = static_cast<int>(bits >> 52) - 1023;
    // floor(log10(magnitude)), or one less.
    int exponent10 = (binaryExponent * 78913) >> 18;
    static_assert(14 + 61 <= detail::kMaxWidePowerOfTen);
    long double scaled = magnitude * detail::kWidePowersOfTen[14 - exponent10];
    if (scaled >= 1e15L) {
      scaled /= 10.0L;
      ++exponent10;
      if (scaled >= 1e15L) return false;
    }
    const auto whole = static_cast<std::uint64_t>(scaled);
    const long double fraction = scaled - static_cast<long double>(whole);
    if (std::fabs(fraction - kTurningPoint) <= kTurningMargin) return false;
    const std::uint64_t result = fraction > kTurningPoint ? whole + 1 : whole;
    // Not reached, as the value is at least 10^14 units; kept for safety.
    if (result < 100'000'000'000'000) return false;
    putDecimal(result, exponent10, digits, count, sciExponent);
    return true;
  }
}

// The digits of a finite, non-zero magnitude: rounded to 18 significant
// digits (ties to even, as to_chars does), then to 15 with a 16th digit of 5
// or more rounding up.
Decimal decimalDigits(double magnitude) noexcept {
  Decimal d{};
  char text[40];

  // Fast path: a double that is the nearest one to a decimal of at most 15
  // significant digits lies within half an ulp of it, far less than half a
  // unit of the 15th digit, so both roundings land exactly on that decimal's
  // digits. Guess the decimal by scaling, and keep it only if it converts
  // back to the very same double. Subnormals never qualify ("5e-324"): their
  // ulp can be most of the value.
  int sciExponent = 0;
  if (!shortDecimal(magnitude, d.digits, d.count, sciExponent) &&
      !roundedDecimal(magnitude, d.digits, d.count, sciExponent) &&
      !smallDecimal(magnitude, d.digits, d.count, sciExponent)) {
    const auto r =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 17);
    sciExponent = splitScientific(text, r.ptr, d.digits, d.count);  // 18 digits
    const bool roundUp = d.digits[kMaxDigits] >= '5';
    d.count = kMaxDigits;
    if (roundUp) {
      int i = kMaxDigits - 1;
      while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
      if (i >= 0) {
        ++d.digits[i];
      } else {
        // 999...9 carried out of the first digit: 1 at the next power of ten.
        d.digits[0] = '1';
        d.count = 1;
        ++sciExponent;
      }
    }
  }
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  d.exponent = sciExponent + 1;
  return d;
}

// Copies `n` (at most 16) digits from `from` to `out` and returns the end.
// Always copies 16 bytes: one fixed move instead of a library call whose
// branch on the length the varying lengths of numbers keep mispredicting.
// Both sides have the room: `from` lies within Decimal::digits, and no copy
// ends past kNumberTextMax bytes of the number's text.
char* copyDigits(char* out, const char* from, int n) noexcept {
  std::memcpy(out, from, 16);
  return out + n;
}

char* writeUnsigned(char* out, int value) noexcept {
  return std::to_chars(out, out + 8, value).ptr;
}

}  // namespace

char* numberTextTo(char* out, double value, char separator) noexcept {
  if (value == 0.0) {  // either sign
    *out++ = '0';
    return out;
  }
  if (std::isinf(value)) {
    std::memcpy(out, "INF", 3);
    return out + 3;
  }
  if (std::isnan(value)) {
    std::memcpy(out, "NAN", 3);
    return out + 3;
  }

  const Decimal d = decimalDigits(std::fabs(value));
  if (std::signbit(value)) *out++ = '-';

  if (d.exponent > 15 || d.exponent < -3) {
    *out++ = d.digits[0];
    if (d.count > 1) {
      *out++ = separator;
      out = copyDigits(out, d.digits + 1, d.count - 1);
    }
    *out++ = 'E';
    int power = d.exponent - 1;
    if (power < 0) {
      *out++ = '-';
      power = -power;
    }
    return writeUnsigned(out, power);
  }

  if (d.exponent >= 1) {
    const int whole = d.exponent;
    if (d.count <= whole) {
      out = copyDigits(out, d.digits, d.count);
      std::memset(out, '0', static_cast<std::size_t>(whole - d.count));
      return out + (whole - d.count);
    }
    out = copyDigits(out, d.digits, whole);
    *out++ = separator;
    return copyDigits(out, d.digits + whole, d.count - whole);
  }

  // -3 <= E <= 0: "0", the separator, -E zeros, the digits.
  *out++ = '0';
  *out++ = separator;
  std::memset(out, '0', static_cast<std::size_t>(-d.exponent));
  out += -d.exponent;
  return copyDigits(out, d.digits, d.count);
}

std::string NumberText(double value, char separator) {
  char text[kNumberTextMax];
  char* const end = numberTextTo(text, value, separator);
  return std::string(text, end);
}

}  // namespace vemu
