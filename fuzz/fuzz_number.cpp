// The number syntax and the number text, each against an independent model
// built here from the C library (whose conversions are correctly rounded):
//  - any bytes as a number token: accepted exactly when they have the
//    accepted form, with the correctly rounded value, overflow beyond the
//    double range;
//  - the first 8 bytes as a double: its number text is the value rounded to
//    18 and then to 15 significant digits, laid out by the text rule; that
//    text reads back as that rounded value; and the text of the value read
//    back is the same text (except at the top of the range, where the
//    rounded text "1.79769313486232E308" lies beyond the largest double).

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "zark/number_parse.h"
#include "zark/number_text.h"

namespace {

using namespace vemu;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The accepted form: spaces, a sign, digits with an optional point and
// digits (a digit or the point at least), an exponent letter with an
// optional sign and digits that may be absent, spaces. On success `core`
// is the number without spaces and without a bare exponent letter.
bool acceptedForm(std::string_view s, std::string& core) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  const std::size_t begin = i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && isDigit(s[i])) ++i, ++digits;
  bool point = false;
  if (i < n && s[i] == '.') {
    point = true;
    ++i;
    while (i < n && isDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0 && !point) return false;
  std::size_t coreEnd = i;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t expDigits = i;
    while (i < n && isDigit(s[i])) ++i;
    if (i > expDigits) coreEnd = i;
  }
  while (i < n && s[i] == ' ') ++i;
  if (i != n) return false;
  core.assign(s.substr(begin, coreEnd - begin));
  if (digits == 0) {
    // "." and "-." are zero: the C library wants a digit.
    core = core.substr(0, core.find('.')) + "0";
  }
  return true;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void checkParse(std::string_view token) {
  double value = 12345.0;
  const NumberStatus status = tryParseNumber(token, value);
  std::string core;
  if (!acceptedForm(token, core)) {
    FUZZ_CHECK(status == NumberStatus::kNotANumber);
    return;
  }
  errno = 0;
  char* end = nullptr;
  const double expected = std::strtod(core.c_str(), &end);
  FUZZ_CHECK(end == core.c_str() + core.size());
  if (std::isinf(expected)) {
    FUZZ_CHECK(status == NumberStatus::kOverflow);
    return;
  }
  FUZZ_CHECK(status == NumberStatus::kOk);
  FUZZ_CHECK(sameBits(value, expected));
}

// The number text by its rule, from printf's correctly rounded digits.
std::string modelText(double v) {
  if (v == 0.0) return "0";
  char buffer[64];
  // 18 significant digits, ties to even: "d.ddddddddddddddddde+XX".
  std::snprintf(buffer, sizeof buffer, "%.17e", std::fabs(v));
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  int exponent = std::atoi(p + 1) + 1;  // the value is 0.d1d2... x 10^exponent
  // To 15 digits, a 16th digit of 5 or more rounding up.
  const bool up = digits[15] >= '5';
  digits.resize(15);
  if (up) {
    int i = 14;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
      digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
      ++digits[static_cast<std::size_t>(i)];
    } else {
      digits = "1";
      ++exponent;
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());

  std::string text = std::signbit(v) ? "-" : "";
  if (exponent > 15 || exponent < -3) {
    text += digits[0];
    if (count > 1) text += "." + digits.substr(1);
    text += "E" + std::to_string(exponent - 1);
  } else if (exponent >= 1) {
    if (count <= exponent) {
      text += digits + std::string(static_cast<std::size_t>(exponent - count), '0');
    } else {
      text += digits.substr(0, static_cast<std::size_t>(exponent)) + "." +
              digits.substr(static_cast<std::size_t>(exponent));
    }
  } else {
    text += "0." + std::string(static_cast<std::size_t>(-exponent), '0') + digits;
  }
  return text;
}

void checkText(double v) {
  const std::string text = NumberText(v, '.');
  char buffer[kNumberTextMax];
  FUZZ_CHECK(std::string(buffer, numberTextTo(buffer, v, '.')) == text);
  if (std::isnan(v)) {
    FUZZ_CHECK(text == "NAN");
    return;
  }
  if (std::isinf(v)) {
    FUZZ_CHECK(text == "INF");
    return;
  }
  FUZZ_CHECK(text.size() <= kNumberTextMax);
  FUZZ_CHECK(text == modelText(v));

  std::string comma = text;
  for (char& c : comma) {
    if (c == '.') c = ',';
  }
  FUZZ_CHECK(NumberText(v, ',') == comma);

  // Read back: the rounded value, correctly rounded to a double.
  double back = 0.0;
  const NumberStatus status = tryParseNumber(text, back);
  errno = 0;
  const double expected = std::strtod(text.c_str(), nullptr);
  if (std::isinf(expected)) {
    FUZZ_CHECK(status == NumberStatus::kOverflow);
    FUZZ_CHECK(std::fabs(v) >= 1.797693134862315e308);
    return;
  }
  FUZZ_CHECK(status == NumberStatus::kOk);
  FUZZ_CHECK(sameBits(back, v == 0.0 ? 0.0 : expected));
  FUZZ_CHECK(NumberText(back, '.') == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkParse(fuzz::asText(data, size));
  if (size >= sizeof(double)) {
    double v;
    std::memcpy(&v, data, sizeof v);
    checkText(v);
  }
  return 0;
}
