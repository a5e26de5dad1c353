#include "zark/number_parse.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "zark/errors.h"

namespace vemu {
namespace {

struct AcceptCase {
  std::string name;
  std::string token;
  double value;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class AcceptedNumbers : public ::testing::TestWithParam<AcceptCase> {};

// Compared bit for bit, so that -0.0 and 0.0 differ.
TEST_P(AcceptedNumbers, ParseToTheNearestDouble) {
  const AcceptCase& c = GetParam();
  double value = 12345.0;
  ASSERT_EQ(tryParseNumber(c.token, value), NumberStatus::kOk);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value))
      << "got " << value << ", expected " << c.value;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(parseNumber(c.token)),
            std::bit_cast<std::uint64_t>(c.value));
}

constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();

// clang-format off
const AcceptCase kAccepted[] = {
  // name                   token                        value
  {"Integer",               "5",                         5.0},
  {"TrailingPoint",         "5.",                        5.0},
  {"LeadingPoint",          ".5",                        0.5},
  {"PointAlone",            ".",                         0.0},
  {"MinusPointAlone",       "-.",                        -0.0},
  {"NegativeZero",          "-0",                        -0.0},
  {"NegativeZeroFraction",  "-0.000",                    -0.0},
  {"PlusSign",              "+2.",                       2.0},
  {"MinusFraction",         "-.5",                       -0.5},
  {"Exponent",              "1e3",                       1000.0},
  {"UpperExponent",         "1E3",                       1000.0},
  {"PlusExponent",          "1e+3",                      1000.0},
  {"MinusExponent",         "25e-1",                     2.5},
  {"ExponentLeadingZeros",  "1e0005",                    1e5},
  {"EmptyExponent",         "1.5e",                      1.5},
  {"EmptySignedExponent",   "1.5E-",                     1.5},
  {"PointWithExponent",     ".e5",                       0.0},
  {"LeadingZeros",          "00012",                     12.0},
  {"Spaces",                "  7  ",                     7.0},
  {"SpaceBeforeSign",       " -7",                       -7.0},
  {"CorrectlyRounded",      "0.1",                       0.1},
  {"TieToEven",             "9007199254740993",          9007199254740992.0},
  {"HardCase",              "2.2250738585072012e-308",   2.2250738585072014e-308},
  {"LargestDouble",         "1.7976931348623157e308",    std::numeric_limits<double>::max()},
  // Below the range: the nearest subnormal, or zero with the sign kept.
  {"Subnormal",             "4.9e-324",                  kMinSubnormal},
  {"RoundsUpToSubnormal",   "2.4703282292062328e-324",   kMinSubnormal},
  {"UnderflowToZero",       "1e-400",                    0.0},
  {"UnderflowToMinusZero",  "-1e-400",                   -0.0},
  {"HugeNegativeExponent",  "1e-99999999999999999999",   0.0},
  {"ZeroHugeExponent",      "0e999999",                  0.0},
  {"MinusZeroHugeExponent", "-0.0e99999999999999999999", -0.0},
  // The exponent and the place of the first digit offset each other.
  {"ManyLeadingZeros",      "0." + std::string(70000, '0') + "1e70001", 1.0},
  {"ManyTrailingZeros",     "1" + std::string(400, '0') + "e-400",      1.0},
  {"LongMantissa",          "3." + std::string(1000, '3') + "e-1",      1.0 / 3.0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Forms, AcceptedNumbers, ::testing::ValuesIn(kAccepted),
                         [](const auto& row) { return row.param.name; });

TEST(NumberParse, RejectsEveryOtherForm) {
  const char* const rejected[] = {
      "",    " ",   "+",   "-",   "1,5", "1.0,",  "3)",    "(1",   "0x10",  "1.2.3", "5..",  "e5",
      "E",   "-e5", "inf", "nan", "INF", "1e5.",  "1e5e5", "1ee5", "1e+-5", "1e 5",  "1 e5", " 1 2",
      "--1", "+-1", "\t1", "1\t", "1\r", "1_000", "١",     "1.5f", "0b1",   "1e5x",
  };
  for (const char* token : rejected) {
    SCOPED_TRACE(testing::Message() << "token '" << token << "'");
    double value = 42.0;
    EXPECT_EQ(tryParseNumber(token, value), NumberStatus::kNotANumber);
    EXPECT_EQ(value, 42.0);
  }
}

TEST(NumberParse, BeyondTheRangeIsOverflow) {
  const std::string overflowing[] = {
      "1e400",
      "-1e400",
      "1.7976931348623159e308",
      "1e99999999999999999999",
      "0.000000000000000000000000000000001e400",
      "1" + std::string(400, '0'),
  };
  for (const std::string& token : overflowing) {
    SCOPED_TRACE(token);
    double value = 42.0;
    EXPECT_EQ(tryParseNumber(token, value), NumberStatus::kOverflow);
    EXPECT_EQ(value, 42.0);
  }
}

TEST(NumberParse, ThrowsWithTheExactMessages) {
  try {
    (void)parseNumber("1,5");
    FAIL() << "no exception";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'1,5' は浮動小数点数ではありません");
    EXPECT_EQ(e.token(), "1,5");
  }
  try {
    (void)parseNumber("");
    FAIL() << "no exception";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "'' は浮動小数点数ではありません");
  }
  try {
    (void)parseNumber("1e400");
    FAIL() << "no exception";
  } catch (const OverflowError& e) {
    EXPECT_STREQ(e.what(), "浮動小数点数のｵｰﾊﾞｰﾌﾛｰ");
  }
}

// Short decimals take an exact shortcut; it must agree bit for bit with the
// general, correctly rounded conversion, also at the shortcut's limits.
TEST(NumberParse, ShortDecimalsAgreeWithTheGeneralConversion) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const int digitCount = 1 + static_cast<int>(random() % 20);
    std::string digits;
    for (int d = 0; d < digitCount; ++d) digits += static_cast<char>('0' + random() % 10);
    const int point = static_cast<int>(random() % static_cast<unsigned>(digitCount + 1));
    std::string token = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                        digits.substr(static_cast<std::size_t>(point));
    if (random() % 2 != 0) token += "e" + std::to_string(static_cast<int>(random() % 61) - 30);
    double expected = 0.0;
    std::from_chars(token.data(), token.data() + token.size(), expected);
    double value = 0.0;
    ASSERT_EQ(tryParseNumber(token, value), NumberStatus::kOk) << token;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected)) << token;
  }
}

double fromChars(const std::string& token) {
  double value = 0.0;
  std::from_chars(token.data(), token.data() + token.size(), value);
  return value;
}

// Up to 19 digits with a power of ten beyond 10^22 are computed in long
// double and kept only away from the halfway points between doubles: random
// mantissas over the whole reach, and the decimals nearest to halfway points
// (exact ones where the digits allow), must agree bit for bit with the
// correctly rounded conversion.
TEST(NumberParse, WidePowersOfTenAgreeWithTheGeneralConversion) {
  std::mt19937_64 random(31415);
  auto check = [](const std::string& token) {
    double value = 0.0;
    ASSERT_EQ(tryParseNumber(token, value), NumberStatus::kOk) << token;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(fromChars(token)))
        << token;
  };
  for (int i = 0; i < 100000; ++i) {
    const int digitCount = 1 + static_cast<int>(random() % 19);
    std::string digits = std::to_string(random() % 9 + 1);
    for (int d = 1; d < digitCount; ++d) digits += static_cast<char>('0' + random() % 10);
    const std::string sign = (random() & 1) != 0 ? "-" : "";
    check(sign + digits + "e" + std::to_string(static_cast<int>(random() % 161) - 80));
    if (HasFailure()) return;
  }
  char text[80];
  for (int i = 0; i < 30000; ++i) {
    // A double from about 1E-80 to 1E80 (2^-266 .. 2^266) and the point
    // halfway to the next one, which long double holds exactly.
    const std::uint64_t biased = 1023 - 266 + random() % 533;
    const double low = std::bit_cast<double>((biased << 52) | (random() >> 12));
    const long double halfway = (static_cast<long double>(low) +
                                 std::nextafter(low, std::numeric_limits<double>::infinity())) /
                                2;
    SCOPED_TRACE(testing::Message() << std::hexfloat << low);
    for (int significant : {19, 18, 17, 16, 41}) {
      std::snprintf(text, sizeof text, "%.*Le", significant - 1, halfway);
      const std::string token = text;
      check(token);
      // The neighbours in the last digit, on either side of halfway.
      const std::size_t e = token.find('e');
      for (int delta : {-1, 1}) {
        std::string near = token;
        std::size_t k = e - 1;
        if (delta > 0) {
          while (near[k] == '9') near[k--] = '0';
          if (near[k] == '.') continue;  // 9.99...9: the carry moves the point
          ++near[k];
        } else {
          while (near[k] == '0') near[k--] = '9';
          if (near[k] == '.') continue;
          --near[k];
        }
        check(near);
      }
    }
    if (HasFailure()) return;
  }
  // Halfway points that are integers below 10^19, written exactly: ties,
  // which go to the even double; and the same digits scaled by 10^30 and
  // 10^-30.
  for (int i = 0; i < 30000; ++i) {
    const std::uint64_t low = (std::uint64_t{1} << 53) + random() % 9'990'000'000'000'000'000ull;
    const auto lowDouble = static_cast<double>(low);
    const auto halfway = static_cast<std::uint64_t>(
        (static_cast<long double>(lowDouble) +
         std::nextafter(lowDouble, std::numeric_limits<double>::infinity())) /
        2);
    check(std::to_string(halfway));
    check(std::to_string(halfway) + "e30");
    check(std::to_string(halfway) + "e-30");
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace vemu
