#include "zark/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "zark/number_parse.h"

namespace vemu {
namespace {

struct TextCase {
  const char* name;
  double value;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class NumberTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTable, GivesExactText) {
  const TextCase& c = GetParam();
  EXPECT_EQ(NumberText(c.value, '.'), c.text);
  char buffer[kNumberTextMax];
  char* end = numberTextTo(buffer, c.value, '.');
  EXPECT_EQ(std::string(buffer, end), c.text);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// clang-format off
const TextCase kTextCases[] = {
  // name                  value                                  text
  {"Zero",                 0.0,                                   "0"},
  {"NegativeZero",         -0.0,                                  "0"},
  {"One",                  1.0,                                   "1"},
  {"MinusHalf",            -0.5,                                  "-0.5"},
  {"Hundred",              100.0,                                 "100"},
  {"Integer",              123456.0,                              "123456"},
  {"MinusOneQuarter",      -1.25,                                 "-1.25"},
  {"Milli",                0.001,                                 "0.001"},
  {"SmallestFixed",        0.0001,                                "0.0001"},
  {"LargestScientific",    0.00001,                               "1E-5"},
  {"ScientificFraction",   0.0000015,                             "1.5E-6"},
  {"NegativeScientific",   -2.5e-10,                              "-2.5E-10"},
  {"OneThird",             1.0 / 3.0,                             "0.333333333333333"},
  {"TwoThirds",            2.0 / 3.0,                             "0.666666666666667"},
  {"PointOnePlusPointTwo", 0.1 + 0.2,                             "0.3"},
  {"Pi",                   3.14159265358979323846,                "3.14159265358979"},
  {"TenToFourteen",        1e14,                                  "100000000000000"},
  {"FifteenNines",         999999999999999.0,                     "999999999999999"},
  {"TenToFifteen",         1e15,                                  "1E15"},
  {"TenToSixteen",         1e16,                                  "1E16"},
  {"SixteenDigits",        1234567890123456.0,                    "1.23456789012346E15"},
  {"CarryToNextPower",     9999999999999996.0,                    "1E16"},
  {"TenToThreeHundred",    1e300,                                 "1E300"},
  // A carry that moves the value across a form boundary decides the form.
  {"CarryIntoFixed",       std::nextafter(0.0001, 0.0),           "0.0001"},
  {"CarryIntoScientific",  std::nextafter(1e15, 0.0),             "1E15"},
  {"JustBelowTenToMinus4", 9.99999999999999e-5,                   "9.99999999999999E-5"},
  {"FixedWithFraction",    123456789.125,                         "123456789.125"},
  {"LargestDouble",        std::numeric_limits<double>::max(),    "1.79769313486232E308"},
  {"SmallestNormal",       std::numeric_limits<double>::min(),    "2.2250738585072E-308"},
  {"SmallestSubnormal",    std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
  {"NegativeLongest",      -1.23456789012345e-100,                "-1.23456789012345E-100"},
  // Just below a tie at the 16th digit: 2.4210724937694449998... becomes
  // ...44500 at 18 digits, whose 16th digit 5 then rounds up.
  {"EighteenThenFifteen",  2.421072493769445,                     "2.42107249376945"},
  {"RoundUpDropsZeros",    7.123857119660995,                     "7.123857119661"},
  {"Infinity",             kInf,                                  "INF"},
  {"NegativeInfinity",     -kInf,                                 "INF"},
  {"NotANumber",           std::numeric_limits<double>::quiet_NaN(), "NAN"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Values, NumberTextTable, ::testing::ValuesIn(kTextCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(NumberText, UsesTheGivenSeparator) {
  EXPECT_EQ(NumberText(0.5, ','), "0,5");
  EXPECT_EQ(NumberText(-1.25, ','), "-1,25");
  EXPECT_EQ(NumberText(1.5e-6, ','), "1,5E-6");
  EXPECT_EQ(NumberText(100.0, ','), "100");
}

// A number's significant digits (no trailing zeros) and the exponent of the
// first one: 0.0015 is {"15", -3}.
struct Digits {
  std::string digits;
  int exponent;
  bool operator==(const Digits&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Digits& d) {
  return os << d.digits << " e" << d.exponent;
}

// The rule's digits, computed independently of the code under test: the
// exact 18-digit rounding of the C library, then 15 digits with a 16th digit
// of 5 or more rounding up.
Digits referenceDigits(double magnitude) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17e", magnitude);
  Digits d{std::string(1, text[0]) + std::string(text + 2, 17), std::atoi(text + 20)};
  const bool up = d.digits[15] >= '5';
  d.digits.resize(15);
  if (up) {
    std::size_t i = 15;
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) {
      d.digits = "1";
      ++d.exponent;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Reads the digits back out of a number text (fixed or scientific).
Digits digitsOf(std::string text) {
  if (text.front() == '-') text.erase(0, 1);
  int exponent = 0;
  if (const auto e = text.find('E'); e != std::string::npos) {
    exponent = std::stoi(text.substr(e + 1));
    text.resize(e);
  }
  const auto point = text.find('.');
  const int whole = static_cast<int>(point == std::string::npos ? text.size() : point);
  if (point != std::string::npos) text.erase(point, 1);
  const auto first = text.find_first_not_of('0');
  Digits d{text.substr(first), exponent + whole - 1 - static_cast<int>(first)};
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// The nearest double, or infinity beyond the range.
double parsed(const std::string& text) {
  double value = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() ? value : std::numeric_limits<double>::infinity();
}

// Both the short-digit path and the 18-then-15 path, over random bit
// patterns (every exponent) and over short decimals and their neighbours
// (the values that land on ties and carries).
TEST(NumberText, RandomValuesRoundToFifteenDigitsAndReadBack) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> digitCount(1, 17);
  std::uniform_int_distribution<int> exponent(-330, 310);
  for (int i = 0; i < 100000; ++i) {
    double value;
    switch (i % 3) {
      case 0:
        do {
          value = std::bit_cast<double>(random());
        } while (!std::isfinite(value) || value == 0.0);
        break;
      default: {
        const int n = digitCount(random);
        std::string text = std::to_string(random() % 9 + 1);
        for (int k = 1; k < n; ++k) text += static_cast<char>('0' + random() % 10);
        text += "e" + std::to_string(exponent(random));
        value = parsed(text);
        if (i % 3 == 2) value = std::nextafter(value, (random() & 1) ? 0.0 : kInf);
        if (value == 0.0 || std::isinf(value)) continue;
        if (random() & 1) value = -value;
        break;
      }
    }
    const std::string text = NumberText(value, '.');
    SCOPED_TRACE(testing::Message() << "value " << std::hexfloat << value << " text " << text);
    ASSERT_LT(text.size(), kNumberTextMax);
    const Digits expected = referenceDigits(std::fabs(value));
    ASSERT_EQ(digitsOf(text), expected);
    ASSERT_EQ(text.front() == '-', value < 0);
    double back = 0.0;
    const NumberStatus status = tryParseNumber(text, back);
    // Next to the largest double, 15 digits round beyond the range.
    if (status == NumberStatus::kOverflow) continue;
    ASSERT_EQ(status, NumberStatus::kOk);
    // The text is a fixed point: what it reads back as is written the same.
    ASSERT_EQ(NumberText(back, '.'), text);
  }
}

// Where numbers are written in fixed form the 18-then-15 rounding is decided
// by exact comparison; probe it at the points where the result turns over
// (15 digits followed by 4995, the 18-digit tie that goes up) and around them.
// 15 random digits, then what follows them by `kind`: 4995 (the 18-digit tie
// that turns the result over), 4994999 (just short of it), 9995 (a turn that
// carries), or random digits.
std::string turningPointDigits(std::mt19937_64& random, int kind) {
  std::string text = std::to_string(random() % 9 + 1);
  for (int k = 1; k < 15; ++k) text += static_cast<char>('0' + random() % 10);
  static const char* const kTails[] = {"4995", "4994999", "9995"};
  text += kind < 3 ? std::string(kTails[kind]) : std::to_string(random() % 100000);
  return text;
}

// The value, or at random one of its neighbouring doubles; `step` says which.
double nudged(double value, std::mt19937_64& random, int& step) {
  step = static_cast<int>(random() % 3);
  if (step == 1) return std::nextafter(value, 0.0);
  if (step == 2) return std::nextafter(value, kInf);
  return value;
}

TEST(NumberText, FixedRangeRoundsAtTheExactTurningPoints) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 200000; ++i) {
    std::string text = turningPointDigits(random, i % 4);
    text += "e" + std::to_string(static_cast<int>(random() % 20) - 19);  // 1E-5 .. 1E15
    int step = 0;
    const double value = nudged(parsed(text), random, step);
    SCOPED_TRACE(testing::Message() << text << " step " << step << " " << std::hexfloat << value);
    ASSERT_EQ(digitsOf(NumberText(value, '.')), referenceDigits(value));
  }
}

// Below 1E-5 the same rounding is decided by scaling in long double, where
// only a margin around each turning point keeps the result exact: probe the
// turning points, their neighbours, random bit patterns, and the powers of
// ten, next to which the decade of the first digit is decided.
TEST(NumberText, SmallMagnitudesRoundAtTheExactTurningPoints) {
  std::mt19937_64 random(2718);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    double value = 0.0;
    if (i % 6 < 4) {
      text = turningPointDigits(random, i % 6);
      // 1E-62 .. 1E-5: from below the shortcut's range to above it.
      const int exponent10 = -62 + static_cast<int>(random() % 58);
      text += "e" + std::to_string(exponent10 - static_cast<int>(text.size()) + 1);
      value = parsed(text);
    } else if (i % 6 == 4) {
      // Any double from 1E-62 to 1E-5 (2^-206 .. 2^-17).
      const std::uint64_t biased = 1023 - 206 + random() % 190;
      value = std::bit_cast<double>((biased << 52) | (random() >> 12));
    } else {
      // A power of ten, or just below it where the rounding carries into it.
      const int exponent10 = -62 + static_cast<int>(random() % 58);
      text = (random() & 1) != 0 ? "1e" + std::to_string(exponent10)
                                 : "9999999999999994995e" + std::to_string(exponent10 - 18);
      value = parsed(text);
    }
    int step = 0;
    value = nudged(value, random, step);
    SCOPED_TRACE(testing::Message() << text << " step " << step << " " << std::hexfloat << value);
    ASSERT_EQ(digitsOf(NumberText(value, '.')), referenceDigits(value));
    ASSERT_EQ(NumberText(-value, '.'), "-" + NumberText(value, '.'));
  }
}

}  // namespace
}  // namespace vemu
