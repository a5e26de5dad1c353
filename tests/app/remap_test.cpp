/*
 * Checks the conversion that treats each V of the selected rows as a height on a sphere and turns
 * it into a share of the polar angle, and the range walks that feed it. A UV range becomes a
 * sphere whose extent is either the range plus 1 (classic) or the range itself, and a remapper
 * built from the sphere converts single values. The shape is loaded, its rows listed and the range
 * taken before the remap, which changes V in place. Runs on two threads are compared with runs on
 * one for several chunk sizes.
 */
#include "core/remap.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "zark/errors.h"
#include "zark/number_text.h"
#include "zark/parallel.h"

namespace vemu::app {
namespace {

using testing::loadText;

double D(double vmin, double vmax) {
  return static_cast<double>((static_cast<long double>(vmax) - vmin) + 1.0L);
}

std::string remapped(double vmin, double vmax, double v) {
  return NumberText(detail::remapV(v, D(vmin, vmax), vmin), '.');
}

struct RemapCase {
  const char* name;
  double vmin, vmax, v;
  const char* expected;  // the number text of the new V
};

class RemapValue : public ::testing::TestWithParam<RemapCase> {};

// Mathematically, with d the extent, the result is vmin + d * (1 - acos(2 * (v - vmin) / d - 1) /
// pi). For v = 64 in 0..255, d is 256, acos(-0.5) is two thirds of pi, and the remaining third of
// 256 is 85.33. The top moves because d reaches one past it: 255 becomes 245.8. In 0..1 the value
// 1 is the middle of d = 2 and stays.
TEST_P(RemapValue, MatchesToTheLastDigit) {
  const RemapCase& c = GetParam();
  EXPECT_EQ(remapped(c.vmin, c.vmax, c.v), c.expected);
}

// clang-format off
const RemapCase kRemapCases[] = {
  // name              vmin  vmax   v          expected
  {"Bottom0to255",      0,   255,   0,          "0"},
  {"Quarter0to255",     0,   255,  64,          "85.3333333333333"},
  {"Middle0to255",      0,   255, 128,          "128"},
  {"ThreeQuarters",     0,   255, 192,          "170.666666666667"},
  {"Top0to255",         0,   255, 255,          "245.807440502124"},
  {"UnitZero",          0,     1,   0,          "0"},
  {"UnitQuarter",       0,     1,   0.25,       "0.460106912325232"},
  {"UnitHalf",          0,     1,   0.5,        "0.666666666666667"},
  {"UnitThreeQuarters", 0,     1,   0.75,       "0.839138753489667"},
  {"UnitOne",           0,     1,   1,          "1"},
  {"AboveRangeMax",     0,   0.8,   0.8,        "0.836206297915572"},
  {"ConstantRange",     5,     5,   5,          "5"},
  {"ConstantNegative", -3,    -3,  -3,          "-3"},
  // Near the bottom pole 1 - t*t cancels: acos, (1-t)(1+t) and the closed
  // form all give other last digits here.
  {"NearPoleA",         0,   255,   3.239493283757968e-08,  "0.00183332167144777"},
  {"NearPoleB",         0,   255,   2.1643592251217933e-07, "0.00473876068384399"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(WorkedExamples, RemapValue, ::testing::ValuesIn(kRemapCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Running the conversion twice on a shape changes it twice: 64 becomes 85.33 and then 100.31, each
// pass drawing V closer to the middle, 128.
TEST(RemapV, SecondPassMovesFurtherTowardsTheMiddle) {
  const double once = detail::remapV(64, 256, 0);
  EXPECT_EQ(NumberText(once, '.'), "85.3333333333333");
  EXPECT_EQ(NumberText(detail::remapV(once, 256, 0), '.'), "100.307597319835");
}

// The fixed points are the bottom and the middle of the extent, not of the range: for -2..0.75, d
// is 3.75 and the middle is -0.125. Results may go above vmax, as 0.8 in 0..0.8 does, so the upper
// limit checked is vmin + d.
TEST(RemapV, IsIncreasingAndKeepsItsFixedPoints) {
  const struct { double vmin, vmax; } ranges[] = {{0, 255}, {0, 1}, {-2, 0.75}, {1e6, 1e6 + 3}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(std::to_string(r.vmin) + ".." + std::to_string(r.vmax));
    const double d = D(r.vmin, r.vmax);
    EXPECT_EQ(detail::remapV(r.vmin, d, r.vmin), r.vmin);
    EXPECT_EQ(detail::remapV(r.vmin + d / 2, d, r.vmin), r.vmin + d / 2);
    double previous = -INFINITY;
    for (int i = 0; i <= 1000; ++i) {
      const double v = r.vmin + (r.vmax - r.vmin) * i / 1000.0;
      const double mapped = detail::remapV(v, d, r.vmin);
      EXPECT_GE(mapped, previous) << "at V = " << v;
      EXPECT_GE(mapped, r.vmin);
      EXPECT_LE(mapped, r.vmin + d);
      previous = mapped;
    }
  }
}

TEST(RemapV, TopOfAHugeRangeStaysFinite) {
  // d rounds down to the extent itself here, so the top value gives a
  // normalised height one ulp above 1; it must map to the top, not to NaN.
  const double vmin = -8.92618747391295E299;
  const double vmax = 9.04967E299;
  const double mapped = detail::remapV(vmax, D(vmin, vmax), vmin);
  EXPECT_EQ(NumberText(mapped, '.'), "9.04967E299");
}

// Four vertices, in file order with V 64, 255, 192 and, for the poly that gives no U and V, 0. The
// uvshade vertex has three more numbers between its position and its U and V.
constexpr const char* kTwoAttributes = R"(obj suf a {
atr skin
prim uvpoly (
  0 0 0  0.5 64
  1 0 0  0.5 255
)
atr cloth
prim uvshade (
  0 1 0  0 0 1  0.25 192
)
prim poly (
  0 0 1
)
}
)";

std::vector<double> VValues(const TZARK_Object* shape) {
  std::vector<double> values;
  forEachVertex(shape,
                [&](const TZARK_Primitive&, const TZARK_Vertex& v) { values.push_back(v.V); });
  return values;
}

TEST(RemapSelected, ConvertsOnlyTheSelectedRowsWithTheWholeRange) {
  ShapePtr shape = loadText(kTwoAttributes);
  AttributeRows rows;
  FillAttributeList(shape.get(), rows);
  ASSERT_EQ(rows.rowName(0), "cloth");
  UVRange range;
  ASSERT_TRUE(ComputeUVRange(rows, range));
  ASSERT_EQ(range.RangeVMin, 0);  // the poly's V
  ASSERT_EQ(range.RangeVMax, 255);

  // The range was taken with both rows selected, so cloth is converted against 0..255 although its
  // own V ends at 192: three quarters of 256 become two thirds, 170.67.
  rows.setRowSelected(1, false);  // skin keeps its V
  RemapSelected(rows, range);

  const std::vector<double> v = VValues(shape.get());
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], 64);
  EXPECT_EQ(v[1], 255);
  EXPECT_EQ(NumberText(v[2], '.'), "170.666666666667");
  EXPECT_EQ(v[3], 0);  // the poly vertex's V sits at the bottom of the range
  // Nothing but V changes.
  EXPECT_EQ(shape->Prims->Next->Vertices->U, 0.25);
  EXPECT_EQ(range.RangeVMax, 255);
}

TEST(RemapSelected, RangeBeyondTheDoubleRangeThrowsBeforeAnyChange) {
  ShapePtr shape =
      loadText("obj suf a {\natr x\nprim uvpoly (\n0 0 0 0 -1.7e308\n1 0 0 0 1.7e308\n)\n}\n");
  AttributeRows rows;
  FillAttributeList(shape.get(), rows);
  UVRange range;
  ASSERT_TRUE(ComputeUVRange(rows, range));
  // The extent would be 3.4e308, above the largest double, about 1.8e308. The exception has to
  // come before the first V is written, or the shape would be left partly converted.
  EXPECT_THROW(RemapSelected(rows, range), OverflowError);
  EXPECT_EQ(VValues(shape.get()), (std::vector<double>{-1.7e308, 1.7e308}));
}

// On two threads every vertex gets the very value one thread gives it, the
// rows not selected keep theirs, wherever the chunks of primitives cut the
// walk (within a row, between rows, at empty primitives), and a sphere
// beyond the double range still throws before any V changes.
TEST(RemapSelected, TwoThreadsGiveTheValuesOfOne) {
  // mt19937 gives the same numbers for a seed on every platform, so a failure can be repeated.
  // Scaling them by 2^-24 puts V between 0 and just under 256, and every seventh primitive is
  // empty.
  std::mt19937 random(7);
  std::string text = "obj suf a {\n";
  for (int p = 0; p < 60; ++p) {
    text += "atr r" + std::to_string(random() % 5) + "\nprim uvpoly (\n";
    const int count = p % 7 == 0 ? 0 : static_cast<int>(random() % 40);
    for (int v = 0; v < count; ++v) {
      text += "0 0 0 0 " + NumberText(std::ldexp(static_cast<double>(random()), -24), '.') + "\n";
    }
    text += ")\n";
  }
  text += "}\n";

  const auto remapped = [&](unsigned cores, std::size_t chunk, const Sphere* sphere) {
    ShapePtr shape = loadText(text);
    AttributeRows rows;
    FillAttributeList(shape.get(), rows);
    rows.setRowSelected(2, false);
    UVRange range;
    EXPECT_TRUE(ComputeUVRange(rows, range));
    // The settings outlast this call, so they are made only once the range is known and put back
    // to 0 before the values are returned. EXPECT is used because ASSERT returns without a value,
    // which a lambda with a result does not allow.
    vemu::detail::setUsableCoresForTesting(cores);
    detail::setParallelRemapForTesting(1, chunk);
    if (sphere != nullptr) {
      EXPECT_THROW(RemapSelected(rows, *sphere), OverflowError);
    } else {
      RemapSelected(rows, range);
    }
    vemu::detail::setUsableCoresForTesting(0);
    detail::setParallelRemapForTesting(0, 0);
    return VValues(shape.get());
  };
  const std::vector<double> before = VValues(loadText(text).get());
  const std::vector<double> expected = remapped(1, 0, nullptr);
  // Without enough vertices and a real change, the comparisons below would also hold for a remap
  // that does nothing.
  ASSERT_GT(expected.size(), 500u);
  ASSERT_NE(expected, before);
  for (const std::size_t chunk : {1U, 3U, 37U, 100'000U}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(remapped(2, chunk, nullptr), expected);
    const Sphere beyond = sphereOfRange(UVRange{0, 0, -1.7e308, 1.7e308}, SphereExtent::kRange);
    EXPECT_EQ(remapped(2, chunk, &beyond), before);
  }
}

// The range walks split the same way: the bounds on two threads are those
// of one walk bit for bit, where equal bounds of either sign meet in
// different chunks (the first met stays), with rows deselected, primitives
// without U and V and empty ones, for the file's range, the textured range
// of every row and of the selected rows.
TEST(RemapSelected, RangesOnTwoThreadsAreThoseOfOne) {
  std::mt19937 random(11);
  const char* const zeros[] = {"0", "-0", "0.0", "-0.0"};
  std::string text = "obj suf a {\n";
  for (int p = 0; p < 80; ++p) {
    text += "atr r" + std::to_string(random() % 4);
    text += p % 5 == 1 ? "\nprim poly (\n" : "\nprim uvpoly (\n";
    const int count = p % 9 == 0 ? 0 : static_cast<int>(random() % 12);
    for (int v = 0; v < count; ++v) {
      text += "0 0 0";
      if (p % 5 != 1) {
        // U is made of zeros alone and V of zeros, 0.75 and 1, so equal bounds with different
        // signs can turn up in many chunks.
        text += std::string(" ") + zeros[random() % 4] + " ";
        text += random() % 3 == 0 ? zeros[random() % 4] : (random() % 2 == 0 ? "0.75" : "1");
      }
      text += "\n";
    }
    text += ")\n";
  }
  text += "}\n";

  struct Ranges {
    UVRange file, texturedAll, texturedSelected;
    // Compares bit patterns because 0 == -0 holds for doubles: a zero bound taken from the wrong
    // chunk would pass an ordinary comparison.
    bool operator==(const Ranges& o) const {
      const auto bits = [](const UVRange& r) {
        return std::vector<std::uint64_t>{
            std::bit_cast<std::uint64_t>(r.RangeUMin), std::bit_cast<std::uint64_t>(r.RangeUMax),
            std::bit_cast<std::uint64_t>(r.RangeVMin), std::bit_cast<std::uint64_t>(r.RangeVMax)};
      };
      return bits(file) == bits(o.file) && bits(texturedAll) == bits(o.texturedAll) &&
             bits(texturedSelected) == bits(o.texturedSelected);
    }
  };
  const auto ranges = [&](unsigned cores, std::size_t chunk) {
    ShapePtr shape = loadText(text);
    AttributeRows rows;
    FillAttributeList(shape.get(), rows);
    rows.setRowSelected(1, false);
    vemu::detail::setUsableCoresForTesting(cores);
    // Set before the range walks, since here the walks themselves are what is split; in the remap
    // test above only the remap runs with these settings.
    detail::setParallelRemapForTesting(1, chunk);
    Ranges r;
    EXPECT_TRUE(ComputeUVRange(rows, r.file));
    EXPECT_TRUE(computeTexturedRange(rows, RangeScope::kFile, r.texturedAll));
    EXPECT_TRUE(computeTexturedRange(rows, RangeScope::kSelected, r.texturedSelected));
    vemu::detail::setUsableCoresForTesting(0);
    detail::setParallelRemapForTesting(0, 0);
    return r;
  };
  const Ranges expected = ranges(1, 0);
  for (const std::size_t chunk : {1U, 2U, 5U, 37U, 100'000U}) {
    SCOPED_TRACE(chunk);
    EXPECT_TRUE(ranges(2, chunk) == expected);
  }
}

TEST(VRemapper, ClassicIsTheRemapOfEveryExistingCaller) {
  for (const RemapCase& c : kRemapCases) {
    SCOPED_TRACE(c.name);
    const VRemapper remap(sphereOfRange(UVRange{0, 0, c.vmin, c.vmax}, SphereExtent::kClassic));
    // Even 5..5 counts as a conversion under the classic rule, since its extent is 1 and not 0.
    EXPECT_FALSE(remap.changesNothing());
    EXPECT_EQ(remap.d(), D(c.vmin, c.vmax));
    EXPECT_EQ(NumberText(remap(c.v), '.'), c.expected);
  }
}

TEST(VRemapper, RangeMakesAUnitSphereLinearInThePolarAngle) {
  const VRemapper remap(sphereOfRange(UVRange{0, 0, 0, 1}, SphereExtent::kRange));
  // The extent is the range itself, without the added 1, so the top is a fixed point too.
  EXPECT_EQ(remap.d(), 1.0);
  // clang-format off
  const struct { double v, expected; } exact[] = {
    {0, 0}, {0.5, 0.5}, {1, 1},
  };
  // clang-format on
  for (const auto& c : exact) EXPECT_EQ(remap(c.v), c.expected) << "V = " << c.v;
  EXPECT_EQ(NumberText(remap(0.25), '.'), "0.333333333333333");
  EXPECT_EQ(NumberText(remap(0.75), '.'), "0.666666666666667");

  // V linear in height on a unit sphere is (cos(theta) + 1) / 2; after the
  // conversion it must be 1 - theta / pi, to within the rounding of the
  // extended-precision result to a double.
  constexpr long double kPiL = 3.14159265358979323846264338327950288L;
  for (int i = 0; i <= 4096; ++i) {
    const double v = i / 4096.0;
    const long double theta = std::acos(2.0L * v - 1.0L);
    const auto expected = static_cast<double>(1.0L - theta / kPiL);
    const double got = remap(v);
    // The distance from the expected value to the next double above it, so the tolerance follows
    // the size of the result.
    const double ulp = std::nextafter(std::abs(expected), INFINITY) - std::abs(expected);
    EXPECT_LE(std::abs(got - expected), 2 * ulp) << "V = " << v;
  }
}

TEST(VRemapper, RangeTakesTheBoundsAsThePoles) {
  const VRemapper remap(sphereOfRange(UVRange{0, 0, 2, 6}, SphereExtent::kRange));
  EXPECT_EQ(remap.d(), 4.0);
  EXPECT_EQ(remap(2), 2);
  EXPECT_EQ(remap(4), 4);
  EXPECT_EQ(remap(6), 6);
  EXPECT_EQ(NumberText(remap(3), '.'), "3.33333333333333");
}

// With 0..1.7e308 the classic 1 is lost in rounding and both rules give a finite extent; from
// -1.7e308 upwards both overflow.
TEST(VRemapper, ExtentBeyondTheDoubleRangeThrowsForBothRules) {
  for (const SphereExtent extent : {SphereExtent::kClassic, SphereExtent::kRange}) {
    EXPECT_THROW(VRemapper(sphereOfRange(UVRange{0, 0, -1.7e308, 1.7e308}, extent)), OverflowError);
    EXPECT_NO_THROW(VRemapper(sphereOfRange(UVRange{0, 0, 0, 1.7e308}, extent)));
  }
}

TEST(RemapSelected, RangeWithAZeroExtentChangesNothing) {
  ShapePtr shape = loadText("obj suf a {\natr x\nprim uvpoly (\n0 0 0 0 5\n1 0 0 0 5\n)\n}\n");
  AttributeRows rows;
  FillAttributeList(shape.get(), rows);
  UVRange range;
  ASSERT_TRUE(ComputeUVRange(rows, range));
  // An extent of 0 cannot serve as a divisor, so the remapper reports that it changes nothing and
  // both V stay 5.
  EXPECT_TRUE(VRemapper(sphereOfRange(range, SphereExtent::kRange)).changesNothing());
  RemapSelected(rows, sphereOfRange(range, SphereExtent::kRange));
  EXPECT_EQ(VValues(shape.get()), (std::vector<double>{5, 5}));
}

TEST(RemapSelected, RangeConvertsTheSelectionWithTheWholeRange) {
  ShapePtr shape = loadText(kTwoAttributes);
  AttributeRows rows;
  FillAttributeList(shape.get(), rows);
  UVRange range;
  ASSERT_TRUE(ComputeUVRange(rows, range));
  rows.setRowSelected(1, false);
  RemapSelected(rows, sphereOfRange(range, SphereExtent::kRange));
  const std::vector<double> v = VValues(shape.get());
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0], 64);
  EXPECT_EQ(v[1], 255);
  EXPECT_EQ(v[2], VRemapper(sphereOfRange(range, SphereExtent::kRange))(192));
  // The two rules are close but not equal here: 192 gives about 170.55 with an extent of 255 and
  // 170.67 with 256.
  EXPECT_NE(v[2], VRemapper(sphereOfRange(range, SphereExtent::kClassic))(192));
  EXPECT_EQ(v[3], 0);
}

}  // namespace
}  // namespace vemu::app
