#include "zark/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vemu {
namespace {

constexpr int kMaxDigits = 15;

struct Decimal {
  char digits[24];  // d1 ... dn, no trailing zeros, d1 != '0'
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

// The digits of a finite, non-zero magnitude: rounded to 18 significant
// digits (ties to even, as to_chars does), then to 15 with a 16th digit of 5
// or more rounding up.
Decimal decimalDigits(double magnitude) noexcept {
  Decimal d{};
  char text[40];

  // Fast path: when the shortest round-trip text has at most 15 digits, the
  // double lies within half an ulp of it, far less than half a unit of the
  // 15th digit, so the two roundings land exactly on those digits. Not so
  // for subnormals, whose ulp can be most of the value ("5e-324").
  int sciExponent = 0;
  d.count = kMaxDigits + 1;
  if (magnitude >= std::numeric_limits<double>::min()) {
    const auto r = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    sciExponent = splitScientific(text, r.ptr, d.digits, d.count);
  }
  if (d.count > kMaxDigits) {
    const auto r = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 17);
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

char* writeUnsigned(char* out, int value) noexcept {
  return std::to_chars(out, out + 8, value).ptr;
}

}  // namespace

char* NumberTextTo(char* out, double value, char separator) noexcept {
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
      std::memcpy(out, d.digits + 1, static_cast<std::size_t>(d.count - 1));
      out += d.count - 1;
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
      std::memcpy(out, d.digits, static_cast<std::size_t>(d.count));
      out += d.count;
      std::memset(out, '0', static_cast<std::size_t>(whole - d.count));
      return out + (whole - d.count);
    }
    std::memcpy(out, d.digits, static_cast<std::size_t>(whole));
    out += whole;
    *out++ = separator;
    std::memcpy(out, d.digits + whole, static_cast<std::size_t>(d.count - whole));
    return out + (d.count - whole);
  }

  // -3 <= E <= 0: "0", the separator, -E zeros, the digits.
  *out++ = '0';
  *out++ = separator;
  std::memset(out, '0', static_cast<std::size_t>(-d.exponent));
  out += -d.exponent;
  std::memcpy(out, d.digits, static_cast<std::size_t>(d.count));
  return out + d.count;
}

std::string NumberText(double value, char separator) {
  char text[kNumberTextMax];
  char* const end = NumberTextTo(text, value, separator);
  return std::string(text, end);
}

}  // namespace vemu
