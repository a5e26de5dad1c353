/*
 * Checks how the V range, the units and the user's options become a sphere, given by its bottom
 * and its extent d, and what a remap with that sphere does to V. Opened loads a shape from text
 * and keeps its rows and file range; fit hands these to fitSphere, RemapSelected then moves V
 * through the rows, and vs reads the result back from the shape. A fit has to be taken before the
 * remap, since the remap changes the values it rests on. The row selection matters twice: to the
 * selected scope and to what is converted.
 */
#include "core/sphere_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "core/conversion.h"
#include "core/remap.h"
#include "shape_fixtures.h"
#include "zark/errors.h"
#include "zark/number_text.h"

namespace vemu::app {
namespace {

using testing::kBesideUntextured;
using testing::kWall;
using testing::loadText;
using testing::sphereLinearInHeight;

constexpr double kPi = 3.14159265358979323846;

// A model with its rows, every row selected, and the range the
// open computes.
struct Opened {
  // Declared before the rows, which refer to its vertices, so that it is built before them and
  // destroyed after them.
  ShapePtr shape;
  AttributeRows rows;
  // Computed once when the model is opened and not refreshed after a remap. It counts untextured
  // vertices as V 0, unlike computeTexturedRange.
  UVRange fileRange;

  explicit Opened(const std::string& text) : shape(loadText(text)) {
    FillAttributeList(shape.get(), rows);
    ComputeUVRange(rows, fileRange);
  }
  void selectOnly(const std::string& name) {
    // Rows are matched by name and the others are deselected; a name that no row has leaves
    // nothing selected.
    for (std::size_t r = 0; r < rows.rowCount(); ++r)
      rows.setRowSelected(r, rows.rowName(r) == name);
  }
  SphereFit fit(const SphereOptions& options) const { return fitSphere(rows, fileRange, options); }
  // V of every vertex in the file's order, selected or not, with the untextured ones included.
  // Tests pick values by position, so those count towards the index.
  std::vector<double> vs() const {
    std::vector<double> values;
    forEachVertex(shape.get(),
                  [&](const TZARK_Primitive&, const TZARK_Vertex& v) { values.push_back(v.V); });
    return values;
  }
};

SphereOptions extentOf(ExtentChoice extent, RangeScope range = RangeScope::kFile) {
  SphereOptions options;
  options.extent = extent;
  options.range = range;
  return options;
}

// The extent stays at its default; the poles given decide the sphere instead.
SphereOptions polesOf(double bottom, double top) {
  SphereOptions options;
  options.poles = Poles{bottom, top};
  return options;
}

// Decided from V alone: U runs around the sphere, and a texture repeated
// across takes U beyond 1 in normalised units.
TEST(UvUnits, NormalisedWhenVLiesInTheUnitRangeAndAHairAround) {
  // clang-format off
  const struct { const char* name; UVRange range; UvUnits units; } cases[] = {
    // name                     U min     U max       V min     V max       units
    {"unit square",             {0,       1,          0,        1},         UvUnits::kNormalized},
    {"inside it",               {0.25,    0.5,        0.1,      0.9},       UvUnits::kNormalized},
    {"a float's hair above 1",  {0,       1.0000001,  0,        1.0000001}, UvUnits::kNormalized},
    {"a hair below 0",          {-0.0004, 1,          -0.001,   1},         UvUnits::kNormalized},
    {"at the tolerance",        {0,       1.001,      0,        1},         UvUnits::kNormalized},
    {"just past it",            {0,       1,          0,        1.0011},    UvUnits::kTexels},
    {"U tiled twice",           {0,       2,          0,        1},         UvUnits::kNormalized},
    {"U around from -1",        {-1,      3,          0.2,      0.8},       UvUnits::kNormalized},
    {"U in texels, V not",      {0,       255,        0,        1},         UvUnits::kNormalized},
    {"negative V",              {0,       1,          -0.5,     0.5},       UvUnits::kTexels},
    {"bytes",                   {0,       255,        0,        255},       UvUnits::kTexels},
    {"a texel square",          {0,       4,          0,        2},         UvUnits::kTexels},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hair is about 0.001 on either side: V from -0.001 still counts as normalised, while
    // 1.0011 or -0.5 makes the units texels. U of 255 beside V of 0 to 1 changes nothing.
    EXPECT_EQ(uvUnitsOf(c.range), c.units);
  }
}

// The wall after another attribute in texel units far above it.
const std::string kBelowAnother = std::string(R"(obj suf a {
atr top
prim uvpoly (
  0 0 2  0 1000
  1 0 2  0 1000
  1 0 3  1 2000
)
)") + kWall + "}\n";

TEST(TexturedRange, CountsOnlyPrimitivesWithUAndVWithinTheScope) {
  Opened opened(kBelowAnother);
  opened.selectOnly("wall");
  EXPECT_EQ(opened.fileRange.RangeVMin, 0.0);  // the window's range counts the poly's V = 0
  UVRange range;
  ASSERT_TRUE(computeTexturedRange(opened.rows, RangeScope::kSelected, range));
  EXPECT_EQ(range.RangeVMin, 100.0);
  EXPECT_EQ(range.RangeVMax, 200.0);
  EXPECT_EQ(range.RangeUMax, 1.0);
  // The file's scope takes every listed attribute, selected or not.
  ASSERT_TRUE(computeTexturedRange(opened.rows, RangeScope::kFile, range));
  EXPECT_EQ(range.RangeVMin, 100.0);
  // The 2000 belongs to top, which is not selected. The lowest V stays 100 because the untextured
  // triangle is left out in this scope too.
  EXPECT_EQ(range.RangeVMax, 2000.0);

  // Nothing textured: no range, and the one given stays.
  Opened plain("obj suf a {\natr p\nprim poly (\n0 0 0\n1 0 0\n1 1 0\n)\n}\n");
  // The order is U min, U max, V min, V max. Four different values show whether the call wrote to
  // any it should have left.
  range = UVRange{1, 2, 3, 4};
  EXPECT_FALSE(computeTexturedRange(plain.rows, RangeScope::kFile, range));
  EXPECT_EQ(range.RangeVMax, 4.0);
}

TEST(FitSphere, SelectedRangeKeepsTheMiddleOfWhatIsConverted) {
  // clang-format off
  const struct { const char* name; SphereOptions options; double bottom, d; const char* middle; } cases[] = {
    // name                       options                                              bottom  d    150 becomes
    {"file, range extent",        extentOf(ExtentChoice::kRange),                      0,      200, "133.333333333333"},
    {"file, classic",             extentOf(ExtentChoice::kClassic),                    0,      201, "133.450029040618"},
    {"selected, range extent",    extentOf(ExtentChoice::kRange, RangeScope::kSelected), 100,  100, "150"},
    {"selected, auto (texels)",   extentOf(ExtentChoice::kAuto, RangeScope::kSelected),  100,  101, "150.181684912955"},
    {"poles",                     polesOf(100, 300),                                   100,    200, "166.666666666667"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opened anew for each case, because the remap below changes V in place.
    Opened opened(kBesideUntextured);
    // The wall is the only attribute, so both scopes hold the same rows and differ in what they
    // count: the file's range takes in the untextured triangle's V of 0, the selected one starts
    // at the quad's 100.
    opened.selectOnly("wall");
    const SphereFit fit = opened.fit(c.options);
    EXPECT_EQ(fit.sphere.bottom, c.bottom);
    EXPECT_EQ(fit.sphere.d, c.d);
    RemapSelected(opened.rows, fit.sphere);
    const std::vector<double> vs = opened.vs();
    ASSERT_EQ(vs.size(), 7u);
    // The quad's second corner, V 150. On bottom 0 and d 200 it lies at 0.75 of the height, 60
    // degrees from the top pole, and becomes 200 * (1 - 60 / 180) = 133.33. On 100 to 200 it is
    // the equator and stays. Comparing the text hides differences in the last bits.
    EXPECT_EQ(NumberText(vs[1], '.'), c.middle);
  }
}

TEST(FitSphere, AutoFollowsTheUnits) {
  // clang-format off
  const struct { const char* name; const char* text; std::optional<UvUnits> units;
                 // d is the span of V for the range extent and the span plus one for the classic
                 // one: 0.25 to 0.75 gives 0.5, 0 to 255 gives 256, and a shape whose V is all 0
                 // gives 1.
                 SphereExtent extent; double d; } cases[] = {
    {"normalised: range", "obj suf a {\natr x\nprim uvpoly ( 0 0 0 0 0.25  1 0 0 1 0.75 )\n}\n",
     UvUnits::kNormalized, SphereExtent::kRange, 0.5},
    {"texels: classic", "obj suf a {\natr x\nprim uvpoly ( 0 0 0 0 0  1 0 0 255 255 )\n}\n",
     UvUnits::kTexels, SphereExtent::kClassic, 256},
    {"no U and V: classic", "obj suf a {\natr x\nprim poly ( 0 0 0  1 0 0  1 1 0 )\n}\n",
     std::nullopt, SphereExtent::kClassic, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Opened opened(c.text);
    const SphereFit fit = opened.fit(extentOf(ExtentChoice::kAuto));
    EXPECT_EQ(fit.units, c.units);
    EXPECT_EQ(fit.extent, c.extent);
    EXPECT_EQ(fit.sphere.d, c.d);
    // Auto takes the range extent for normalised V, so the combination that the hint speaks of
    // does not arise.
    EXPECT_FALSE(fit.classicOnNormalizedV());
  }
}

TEST(FitSphere, ClassicOnNormalisedVIsWhatTheHintIsAbout) {
  const Opened unit("obj suf a {\natr x\nprim uvpoly ( 0 0 0 0 0  1 0 0 1 1 )\n}\n");
  // The default options mean the classic extent over the whole file. Each line below removes one
  // condition of the hint: the classic extent, a sphere not set by poles, and normalised V.
  EXPECT_TRUE(unit.fit(SphereOptions{}).classicOnNormalizedV());
  EXPECT_FALSE(unit.fit(extentOf(ExtentChoice::kRange)).classicOnNormalizedV());
  EXPECT_FALSE(unit.fit(polesOf(0, 2)).classicOnNormalizedV());
  const Opened bytes("obj suf a {\natr x\nprim uvpoly ( 0 0 0 0 0  1 0 0 255 255 )\n}\n");
  EXPECT_FALSE(bytes.fit(SphereOptions{}).classicOnNormalizedV());
}

TEST(FitSphere, UnitsGivenReplaceTheDetectedOnes) {
  const Opened tiled("obj suf a {\natr x\nprim uvpoly ( 0 0 0 0 0  1 0 0 2 1 )\n}\n");
  SphereOptions options = extentOf(ExtentChoice::kAuto);
  EXPECT_EQ(tiled.fit(options).units, UvUnits::kNormalized);
  EXPECT_EQ(tiled.fit(options).sphere.d, 1.0);
  // The units given also steer the automatic extent: as texels the same V of 0 to 1 gets the
  // classic sphere, so d goes from 1 to 2.
  options.units = UvUnits::kTexels;
  EXPECT_EQ(tiled.fit(options).units, UvUnits::kTexels);
  EXPECT_EQ(tiled.fit(options).sphere.d, 2.0);
  SphereOptions texels;
  texels.units = UvUnits::kTexels;
  EXPECT_TRUE(tiled.fit(SphereOptions{}).classicOnNormalizedV());
  EXPECT_FALSE(tiled.fit(texels).classicOnNormalizedV());
  // Without any U and V there are no units to replace.
  const Opened plain("obj suf a {\natr p\nprim poly ( 0 0 0  1 0 0  1 1 0 )\n}\n");
  // The options still ask for texels here, and the result stays empty all the same.
  EXPECT_FALSE(plain.fit(options).units);
}

TEST(FitSphere, TheHintKnowsWhenTheSelectionSpansLessVThanTheFile) {
  // earth at V 0.1..0.9, label at 0..0.5, a poly counting as V 0.
  Opened opened(
      "obj suf a {\natr earth\nprim uvpoly ( 0 0 0 0 0.1  1 0 0 1 0.9 )\n"
      "atr label\nprim uvpoly ( 0 0 1 0 0  1 0 1 1 0.5 )\n}\n");
  opened.selectOnly("earth");
  SphereFit fit = opened.fit(SphereOptions{});
  ASSERT_TRUE(fit.classicOnNormalizedV());
  // The file's V runs from 0 to 0.9 and earth's only from 0.1, so the selection is narrower at the
  // bottom alone. That is enough, just as a lower top is for label further down.
  ASSERT_TRUE(fit.narrowerSelection);
  EXPECT_EQ(fit.narrowerSelection->RangeVMin, 0.1);
  EXPECT_EQ(fit.narrowerSelection->RangeVMax, 0.9);
  EXPECT_EQ(summarizeConversion(opened.rows, fit).narrowerSelection->RangeVMin, 0.1);
  // Not where the hint is not said, nor where the selection spans the file's V.
  EXPECT_FALSE(opened.fit(extentOf(ExtentChoice::kRange)).narrowerSelection);
  EXPECT_FALSE(
      opened.fit(extentOf(ExtentChoice::kClassic, RangeScope::kSelected)).narrowerSelection);
  opened.selectOnly("label");
  fit = opened.fit(SphereOptions{});
  ASSERT_TRUE(fit.narrowerSelection);  // 0..0.5 of 0..0.9: only the top is lower
  EXPECT_EQ(fit.narrowerSelection->RangeVMin, 0.0);
  EXPECT_EQ(fit.narrowerSelection->RangeVMax, 0.5);
  // With every row selected the selection spans the file's V again, so there is nothing narrower
  // to report, although the classic hint itself still applies.
  for (std::size_t r = 0; r < opened.rows.rowCount(); ++r) opened.rows.setRowSelected(r, true);
  EXPECT_FALSE(opened.fit(SphereOptions{}).narrowerSelection);
}

TEST(FitSphere, SelectedWithoutAnyUAndVMakesNoSphere) {
  Opened opened(kBelowAnother);
  for (std::size_t r = 0; r < opened.rows.rowCount(); ++r) opened.rows.setRowSelected(r, false);
  // With no row selected this scope has no textured vertex to take a range or units from.
  const SphereFit fit = opened.fit(extentOf(ExtentChoice::kClassic, RangeScope::kSelected));
  EXPECT_FALSE(fit.units);
  EXPECT_TRUE(fit.changesNothing());
  // The file's scope still detects the file's units.
  EXPECT_EQ(opened.fit(SphereOptions{}).units, UvUnits::kTexels);
}

TEST(FitSphere, AutoOrUnitPolesMakeVLinearInThePolarAngle) {
  // The fixture's V fills 0 to 1 exactly, so the automatic extent and poles at 0 and 1 must arrive
  // at the same sphere.
  for (const SphereOptions& options : {extentOf(ExtentChoice::kAuto), polesOf(0, 1)}) {
    SCOPED_TRACE(options.poles ? "poles 0:1" : "auto");
    Opened opened(sphereLinearInHeight(24, 12));
    const SphereFit fit = opened.fit(options);
    EXPECT_EQ(fit.sphere.bottom, 0.0);
    EXPECT_EQ(fit.sphere.d, 1.0);
    RemapSelected(opened.rows, fit.sphere);
    // theta from the top pole, where V = 1.
    forEachVertex(opened.shape.get(), [](const TZARK_Primitive&, const TZARK_Vertex& v) {
      // acos gives NaN outside -1 to 1, so Z is held within it. At Z = 0.5 the angle is 60
      // degrees, and V goes from 0.75 to 1 - 60 / 180 = 0.667.
      const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, v.Z)));
      EXPECT_NEAR(v.V, 1.0 - theta / kPi, 1e-9) << "at z = " << v.Z;
    });
  }
}

TEST(FitSphere, PolesZeroToTwoAreTheClassicSphereOfTheUnitRange) {
  const Opened opened(sphereLinearInHeight(24, 12));
  const SphereFit poles = opened.fit(polesOf(0, 2));
  const SphereFit classic = opened.fit(SphereOptions{});
  // The classic extent adds one to the span, 1 + 1 = 2, which is what poles at 0 and 2 give
  // outright.
  EXPECT_EQ(poles.sphere.bottom, classic.sphere.bottom);
  EXPECT_EQ(poles.sphere.d, classic.sphere.d);
  EXPECT_TRUE(poles.fromPoles);
  // With poles given, the range reported is theirs and not the file's 0 to 1.
  EXPECT_EQ(poles.range.RangeVMax, 2.0);
}

TEST(FitSphere, PolesCountTheValuesOutsideThem) {
  Opened opened(kBesideUntextured);
  // V 100, 150, 200, 200: two above 160, one below 120; the poly's V does not count.
  EXPECT_EQ(countOutsidePoles(opened.rows, Poles{120, 160}), 3u);
  // A value lying on a pole counts as inside.
  EXPECT_EQ(countOutsidePoles(opened.rows, Poles{100, 200}), 0u);
  // Held at the nearest pole when converted.
  RemapSelected(opened.rows, opened.fit(polesOf(120, 160)).sphere);
  const std::vector<double> vs = opened.vs();
  EXPECT_EQ(vs[0], 120.0);
  EXPECT_EQ(vs[2], 160.0);
  EXPECT_EQ(vs[3], 160.0);
}

TEST(FitSphere, ExtentBeyondTheDoubleRangeIsInfiniteAndRefusedByTheRemap) {
  const Opened opened("obj suf a {\natr x\nprim uvpoly ( 0 0 0 0 -1.7e308  1 0 0 0 1.7e308 )\n}\n");
  const SphereFit fit = opened.fit(SphereOptions{});
  // The span is 3.4e308, beyond the largest double of about 1.8e308. The fit passes the infinity
  // on without throwing; the exception comes only when a remapper is built from the sphere.
  EXPECT_TRUE(std::isinf(fit.sphere.d));
  EXPECT_THROW(VRemapper{fit.sphere}, OverflowError);
  EXPECT_TRUE(std::isinf(sphereOfPoles(Poles{-1.7e308, 1.7e308}).d));
}

}  // namespace
}  // namespace vemu::app
