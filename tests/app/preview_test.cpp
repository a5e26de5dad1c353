#include "core/preview.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "app_test_support.h"

namespace vemu::app {
namespace {

using testing::loadText;
using testing::RecordingCanvas;

// Holds a shape together with the rows listed from it. The rows lead into the shape's own
// primitives, so the shape stays beside them while they are used; being declared first, it is
// loaded before the rows are filled and destroyed after them.
struct Listed {
  ShapePtr shape;
  AttributeRows rows;
  explicit Listed(std::string_view text) : shape(loadText(text)) {
    FillAttributeList(shape.get(), rows);
  }
};

using Points = std::vector<Point>;

constexpr const char* kFlatSquare = R"(obj suf square {
atr a
prim poly ( -1 -1 0  1 -1 0  1 1 0  -1 1 0 )
}
)";

// On the 256 by 256 canvas X = 1 gives 256 * (1 - -1) / 2 = 256 and Y = 1 gives 255 - 256 = -1:
// the largest value lands one step past the last pixel. Flat Z stays on row 255, which turns the
// square into a line in the XZ and YZ views.
TEST(RenderView, FlatSquareFillsXYAndLinesTheOtherViews) {
  Listed l(kFlatSquare);
  const struct {
    TViewKind kind;
    Points expected;
  } views[] = {
      {vkXY, {{0, 255}, {256, 255}, {256, -1}, {0, -1}}},
      {vkXZ, {{0, 255}, {256, 255}, {256, 255}, {0, 255}}},
      {vkYZ, {{0, 255}, {0, 255}, {256, 255}, {256, 255}}},
  };
  for (const auto& view : views) {
    SCOPED_TRACE(static_cast<int>(view.kind));
    RecordingCanvas canvas;
    RenderView(canvas, l.rows, view.kind);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"brush 000000", "fill 000000", "brush 008000",
                                                      "pen 00FF00", "polygon 4"}));
    ASSERT_EQ(canvas.polygons.size(), 1u);
    EXPECT_EQ(canvas.polygons[0], view.expected);
  }
}

TEST(RenderView, HalvesRoundToEven) {
  // X spans 0..1, so A = 256 X: 0.498046875 gives 127.5 and 0.494140625
  // gives 126.5.
  Listed l("obj suf x {\natr a\nprim poly ( 0 0 0  1 1 0  0.498046875 0 0  0.494140625 0 0 )\n}\n");
  RecordingCanvas canvas;
  RenderView(canvas, l.rows, vkXY);
  ASSERT_EQ(canvas.polygons.size(), 1u);
  EXPECT_EQ(canvas.polygons[0], (Points{{0, 255}, {256, -1}, {128, 255}, {126, 255}}));
}

TEST(RenderView, EveryVisitedPrimitiveIsDrawnAndLongOnesAreCut) {
  std::string text = "obj suf x {\natr a\nprim poly (\n";
  // Y alternates between 0 and 1, so the parity of the last kept vertex shows in its point: 255 is
  // odd, hence Y = 255 - 256 = -1.
  for (int i = 0; i < 300; ++i) text += std::to_string(i) + " " + std::to_string(i % 2) + " 0\n";
  text += ")\nprim poly ( 0 0 0  299 1 0 )\nprim poly ( 5 0 0 )\nprim poly ( )\n}\n";
  Listed l(text);
  RecordingCanvas canvas;
  RenderView(canvas, l.rows, vkXY);
  ASSERT_EQ(canvas.polygons.size(), 4u);
  ASSERT_EQ(canvas.polygons[0].size(), kMaxPolygonPoints);
  // Vertex 255 (X 255 of 0..299) is the last point; the canvas closes the
  // polygon back to the first.
  EXPECT_EQ(canvas.polygons[0].back(), (Point{218, -1}));        // 256 * 255 / 299 = 218.33
  EXPECT_EQ(canvas.polygons[1], (Points{{0, 255}, {256, -1}}));  // a segment
  EXPECT_EQ(canvas.polygons[2].size(), 1u);
  EXPECT_EQ(canvas.polygons[3].size(), 0u);
}

TEST(RenderView, DrawsInWalkOrderAndSkipsUnlistedPrimitives) {
  // Rows: second, first. The unattributed primitive is never drawn.
  Listed l(R"(obj suf x {
prim poly ( 0.5 0.5 0  0.5 0.5 1 )
atr first
prim poly ( 0 0 0  1 0 0  1 1 0 )
atr second
prim poly ( 0 0 1  0 1 1 )
}
)");
  RecordingCanvas canvas;
  RenderView(canvas, l.rows, vkXY);
  ASSERT_EQ(canvas.polygons.size(), 2u);
  EXPECT_EQ(canvas.polygons[0].size(), 2u);  // "second" is row 0
  EXPECT_EQ(canvas.polygons[1].size(), 3u);

  // A subset rescales to its own bounds.
  l.rows.setRowSelected(0, false);
  canvas.reset();
  RenderView(canvas, l.rows, vkXY);
  ASSERT_EQ(canvas.polygons.size(), 1u);
  EXPECT_EQ(canvas.polygons[0], (Points{{0, 255}, {256, 255}, {256, -1}}));
}

// Only the background calls may appear, without even the brush and pen for the shape, so the check
// for something to draw has to come before those are set. A single point has extent 0 on every
// axis, and 5e-8 is under the limit.
TEST(RenderView, NothingToDrawLeavesTheViewBlack) {
  const struct {
    const char* name;
    const char* text;
    bool deselect;
  } cases[] = {
      {"all vertices at one point", "obj suf x {\natr a\nprim poly ( 1 2 3  1 2 3 )\n}\n", false},
      {"only unattributed primitives", "obj suf x {\nprim poly ( 0 0 0  1 1 1 )\n}\n", false},
      {"no row selected", "obj suf x {\natr a\nprim poly ( 0 0 0  1 1 1 )\n}\n", true},
      {"extent below 1e-7", "obj suf x {\natr a\nprim poly ( 0 0 0  5e-8 5e-8 0 )\n}\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listed l(c.text);
    if (c.deselect) l.rows.setRowSelected(0, false);
    RecordingCanvas canvas;
    RenderView(canvas, l.rows, vkYZ);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"brush 000000", "fill 000000"}));
  }
}

// The scale for X is 1 / 2e-7 = 5e6, so the far end lands on 256 * 2e-7 * 5e6 = 256. Y has no
// extent to divide by; with scale 1 its offset of 0 stays 0.
TEST(RenderView, TinyButLongEnoughExtentUsesScaleOneOnFlatAxes) {
  // Extent 2e-7 along X only: drawn, X scaled, Y and Z flat (scale 1).
  Listed l("obj suf x {\natr a\nprim poly ( 0 0 0  2e-7 0 0 )\n}\n");
  RecordingCanvas canvas;
  RenderView(canvas, l.rows, vkXY);
  ASSERT_EQ(canvas.polygons.size(), 1u);
  EXPECT_EQ(canvas.polygons[0], (Points{{0, 255}, {256, 255}}));
}

// The points as the long double arithmetic gives them, for one view.
Points longDoublePoints(const std::vector<const TZARK_Vertex*>& vertices, const TViewBounds& B,
                        TViewKind kind, int W, int H) {
  using detail::nearestInt32;
  using detail::storeFloat;
  using Ext = long double;
  const float mins[] = {B.XMin, B.YMin, B.ZMin};
  // The extents are rounded to float before the scale is taken, and the scale is rounded again
  // below. These roundings must stay where they are, as skipping one could move a point across a
  // half.
  const float spans[] = {storeFloat(Ext{B.XMax} - B.XMin), storeFloat(Ext{B.YMax} - B.YMin),
                         storeFloat(Ext{B.ZMax} - B.ZMin)};
  // Axes are numbered X 0, Y 1, Z 2. XY and XZ run along X and YZ along Y; only XY has Y going up,
  // the other two have Z.
  const int across = kind == vkYZ ? 1 : 0;
  const int up = kind == vkXY ? 1 : 2;
  // The offset and both products stay in long double and are rounded to float once, just before
  // the rounding to a pixel. With c = 0, a minimum of -1, an extent of 2 and a size of 256 this is
  // 256 * (1 * 0.5) = 128.
  auto scaled = [&](double c, int axis, int size) {
    const float scale = spans[axis] > 1e-8L ? storeFloat(1.0L / spans[axis]) : 1.0f;
    return nearestInt32(storeFloat(size * ((Ext{c} - mins[axis]) * scale)));
  };
  Points points;
  for (const TZARK_Vertex* v : vertices) {
    const double c[] = {v->X, v->Y, v->Z};
    // Rows count downwards, so the up axis is subtracted from H - 1: the lowest coordinate lands
    // on the last row and the highest, scaled to H, on row -1.
    points.push_back({scaled(c[across], across, W), H - 1 - scaled(c[up], up, H)});
  }
  return points;
}

// Draws all three views of `rows` at three sizes and compares every point
// with the long double arithmetic's.
void expectPointsAsInLongDouble(const AttributeRows& rows) {
  TViewBounds B;
  SelectedBounds(rows, B);
  RecordingCanvas xy, xz(256, 300), yz(200, 256);
  RenderViews({&xy, &xz, &yz}, rows);
  std::vector<const TZARK_Vertex*> vertices;
  forEachSelectedVertex(rows, [&](const TZARK_Vertex& v) { vertices.push_back(&v); });
  const RecordingCanvas* canvases[] = {&xy, &xz, &yz};
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const RecordingCanvas& canvas = *canvases[kind];
    Points drawn;
    for (const Points& polygon : canvas.polygons)
      drawn.insert(drawn.end(), polygon.begin(), polygon.end());
    const Points expected = longDoublePoints(vertices, B, kind, canvas.width(), canvas.height());
    ASSERT_EQ(drawn.size(), expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      ASSERT_EQ(drawn[i], expected[i]) << "vertex " << i << ": " << drawn[i].X << "," << drawn[i].Y
                                       << " instead of " << expected[i].X << "," << expected[i].Y;
    }
  }
}

TEST(RenderViews, PointsNextToHalvesRoundAsInLongDouble) {
  // The bounds 0..3, 0..7 and 0..1.1 make scales that are not exact, and
  // each coordinate is aimed at a half of a pixel, then moved off it by
  // steps from far below a float's precision to above it: the points must
  // round as the long double arithmetic rounds them on every side of a half.
  const float scales[] = {1.0f / 3.0f, 1.0f / 7.0f, static_cast<float>(1.0L / 1.1L)};
  std::string text = "obj suf x {\natr a\nprim poly ( 0 0 0  3 7 1.1 )\n";
  auto number = [](long double value) {
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value));
    return std::string(buffer, end.ptr);
  };
  for (int k = 0; k < 256; k += 3) {
    for (const long double step : {0x1p-60L, 0x1p-26L, 0x1p-22L, 0x1p-18L, 0x1p-14L}) {
      for (int m = -6; m <= 6; ++m) {
        const long double off = 1 + m * step;
        text += "prim poly (\n";
        for (int axis = 0; axis < 3; ++axis) {
          const long double target = (k + 0.5L) / (256.0L * scales[axis]) * off;
          text += number(axis == 0 ? target : 0) + " " + number(axis == 1 ? target : 0) + " " +
                  number(axis == 2 ? target : 0) + "\n";
        }
        text += ")\n";
      }
    }
  }
  text += "}\n";
  Listed l(text);
  TViewBounds B;
  SelectedBounds(l.rows, B);
  ASSERT_EQ(B.XMax, 3.0f);
  expectPointsAsInLongDouble(l.rows);
}

TEST(RenderViews, ManyPointsRoundAsInLongDouble) {
  // Points anywhere in the box, most far from a half, in primitives of one
  // to six vertices: scaled four at a time, or one by one where a group
  // holds a point near a half, they must be the long double points.
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<double>(seed >> 11) * 0x1p-53;
  };
  std::string text = "obj suf x {\natr a\n";
  for (int p = 0; p < 700; ++p) {
    text += "prim poly (\n";
    for (int v = 0; v <= p % 6; ++v) {
      char buffer[100];
      const int n = std::snprintf(buffer, sizeof buffer, "%.17g %.17g %.17g\n", next() * 3 - 1,
                                  next() * 7 + 2, next() * 1.1);
      text.append(buffer, static_cast<std::size_t>(n));
    }
    text += ")\n";
  }
  text += "}\n";
  Listed l(text);
  expectPointsAsInLongDouble(l.rows);
}

TEST(RenderViews, MakesTheCallsOfRenderViewOnEachCanvas) {
  Listed l(R"(obj suf x {
atr a
prim poly ( 0 0 0  1 2 3  2 0 1 )
prim poly ( 1 1 1 )
prim poly ( 0 2 0  2 2 3 )
}
)");
  RecordingCanvas views[3], one[3];
  RenderViews({&views[0], &views[1], &views[2]}, l.rows);
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) {
    RenderView(one[kind], l.rows, kind);
    EXPECT_EQ(views[kind].calls, one[kind].calls);
    EXPECT_EQ(views[kind].polygons, one[kind].polygons);
  }
  // Guards the comparisons above: had the shape looked the same in these views, a mix-up between
  // them would pass unnoticed.
  EXPECT_NE(views[vkXY].polygons, views[vkYZ].polygons);

  // One canvas behind every view ends as the last view, as if drawn in turn.
  RecordingCanvas shared;
  RenderViews({&shared, &shared, &shared}, l.rows);
  one[vkYZ].reset();
  RenderView(one[vkYZ], l.rows, vkYZ);
  EXPECT_EQ(shared.polygons.back(), one[vkYZ].polygons.back());
}

// The three views drew alike, call by call, and the ranges are the same.
void expectSameViewsAndRange(const RecordingCanvas (&views)[3], const RecordingCanvas (&others)[3],
                             const UVRange& range, const UVRange& other) {
  EXPECT_EQ(range.RangeUMin, other.RangeUMin);
  EXPECT_EQ(range.RangeUMax, other.RangeUMax);
  EXPECT_EQ(range.RangeVMin, other.RangeVMin);
  EXPECT_EQ(range.RangeVMax, other.RangeVMax);
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) {
    EXPECT_EQ(views[kind].calls, others[kind].calls);
    EXPECT_EQ(views[kind].polygons, others[kind].polygons);
  }
}

// The open draws the previews and takes the UV range in one walk: the same
// calls on each canvas as RenderViews, and the range ComputeUVRange takes,
// also with rows unselected, primitives of no row, many batches, nothing
// selected (the range left as it was) and one canvas behind every view.
TEST(RenderViews, WithTheUVRangeDrawsAndMeasuresAsEachAlone) {
  std::string many = "obj suf m {\natr a\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    many += "prim uvpoly ( 0 0 0 " + n + " -" + n + "  1 " + n + " 2 0.5 " + n + ".25 )\n";
  }
  many += "}\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<bool> selected;  // by row; empty: all
  };
  const Case cases[] = {
      {"mixed kinds",
       "obj suf x {\nprim uvpoly ( 9 9 9 -50 50 )\natr a\nprim uvpoly ( 0 0 0 0.5 -1  1 2 3 4 7 )\n"
       "prim poly ( 5 5 5 )\natr b\nprim uvshade ( 1 1 1 0 0 1 -2 3 )\n}\n",
       {}},
      {"one row unselected",
       "obj suf x {\natr a\nprim uvpoly ( 0 0 0 0.5 -1  1 2 3 4 7 )\n"
       "atr b\nprim uvpoly ( 1 1 1 -2 30 )\n}\n",
       {true, false}},
      {"nothing selected",
       "obj suf x {\natr a\nprim uvpoly ( 0 0 0 0.5 -1  1 2 3 4 7 )\n}\n",
       {false}},
      {"many batches", many, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listed l(c.text);
    for (std::size_t r = 0; r < c.selected.size(); ++r) l.rows.setRowSelected(r, c.selected[r]);
    RecordingCanvas together[3], alone[3];
    const UVRange before{-7, 7, -8, 8};
    UVRange range = before, expected = before;
    const bool seen =
        RenderViewsWithUVRange({&together[0], &together[1], &together[2]}, l.rows, range);
    RenderViews({&alone[0], &alone[1], &alone[2]}, l.rows);
    EXPECT_EQ(seen, ComputeUVRange(l.rows, expected));
    expectSameViewsAndRange(together, alone, range, expected);
    RecordingCanvas shared, sharedAlone;
    UVRange sharedRange = before;
    EXPECT_EQ(RenderViewsWithUVRange({&shared, &shared, &shared}, l.rows, sharedRange), seen);
    RenderViews({&sharedAlone, &sharedAlone, &sharedAlone}, l.rows);
    EXPECT_EQ(shared.calls, sharedAlone.calls);
    EXPECT_EQ(sharedRange.RangeVMax, expected.RangeVMax);
  }
}

// A selection of the whole model takes its bounds from the objects' boxes,
// not from a walk: the pictures and the range are those of the walk, which
// the same selection takes when a row without primitives is left out.
TEST(RenderViews, TheWholeModelIsBoundByItsBoxesAsByTheWalk) {
  std::string longOne = "obj suf x {\natr a\nprim uvpoly (";
  for (int i = 0; i < 300; ++i)
    longOne += " " + std::to_string(i) + " 1 " + std::to_string(i % 3) + " 0 " + std::to_string(i);
  longOne += " )\n}\n";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"extremes in other objects than the rows' order meets them",
       "obj suf p {\natr a\nprim uvpoly ( 1 5 2 0.5 0.25  3 -4 0 0.75 1 )\natr b\n"
       "prim poly ( -2 0 9  0 0 0 )\n}\nobj suf q {\natr a\nprim uvpoly ( 7 1 -3 2 -1 )\n}\n"},
      {"objects without vertices, whose boxes are zero",
       "obj suf e {\n}\nobj suf f {\natr a\nprim poly ( )\n}\n"
       "obj suf g {\natr a\nprim uvpoly ( 5 6 7 1 1  9 8 6 2 3  6 9 9 0 0 )\n}\n"},
      {"a primitive of no row beyond the rest",
       "obj suf x {\nprim poly ( -100 -100 -100 )\natr a\nprim poly ( 1 2 3  4 5 6  7 8 8 )\n}\n"},
      {"the range of a long primitive past its drawn points", longOne},
      {"every vertex at one point: nothing drawn, the range taken",
       "obj suf x {\natr a\nprim uvpoly ( 1 1 1 0.5 0.25  1 1 1 -3 4 )\n}\n"},
      {"zeros of both signs",
       "obj suf x {\natr a\nprim poly ( -0 1 0  0 2 -0  0 -0 5  -0 0 -0 )\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "atr unused" names no primitive: the first row, with nothing in it.
    std::string text = c.text;
    text.insert(text.rfind('}'), "atr unused\n");
    Listed whole(text), walked(text);
    ASSERT_EQ(walked.rows.rowName(0), "unused");
    walked.rows.setRowSelected(0, false);
    RecordingCanvas a[3], b[3];
    const UVRange before{-7, 7, -8, 8};
    UVRange fromBoxes = before, fromWalk = before;
    EXPECT_EQ(RenderViewsWithUVRange({&a[0], &a[1], &a[2]}, whole.rows, fromBoxes),
              RenderViewsWithUVRange({&b[0], &b[1], &b[2]}, walked.rows, fromWalk));
    expectSameViewsAndRange(a, b, fromBoxes, fromWalk);
  }
}

TEST(SelectedBounds, RoundsToFloatAndIsZeroWithoutVertices) {
  Listed l("obj suf x {\natr a\nprim poly ( 0.1 -3 1e-50  2.5 7 -1e-50 )\n}\n");
  TViewBounds b;
  SelectedBounds(l.rows, b);
  EXPECT_EQ(b.XMin, 0.1f);
  EXPECT_EQ(b.XMax, 2.5f);
  EXPECT_EQ(b.YMin, -3.0f);
  EXPECT_EQ(b.YMax, 7.0f);
  // Below the float range both round to zero.
  EXPECT_EQ(b.ZMin, 0.0f);
  EXPECT_EQ(b.ZMax, 0.0f);

  l.rows.setRowSelected(0, false);
  // The stale 42 shows that the bounds are written even without a vertex, whereas a UV range is
  // then left as it was.
  b.XMin = 42;
  SelectedBounds(l.rows, b);
  EXPECT_EQ(b.XMin, 0.0f);
  EXPECT_EQ(b.XMax, 0.0f);
}

TEST(RenderView, CoordinatesBeyondTheFloatRangeAreHeld) {
  // Such values are held at the ends of the float and int32 ranges, and the
  // view is drawn on rather than failing.
  Listed l("obj suf x {\natr a\nprim poly ( -1e300 0 0  1e39 1 0  1e300 2 0 )\n}\n");
  TViewBounds b;
  SelectedBounds(l.rows, b);
  EXPECT_EQ(b.XMin, -FLT_MAX);
  EXPECT_EQ(b.XMax, FLT_MAX);
  RecordingCanvas canvas;
  RenderView(canvas, l.rows, vkXY);
  ASSERT_EQ(canvas.polygons.size(), 1u);
  const Points& p = canvas.polygons[0];
  ASSERT_EQ(p.size(), 3u);
  // Only the bounds are held, not the vertices: -1e300 less a minimum of -FLT_MAX is still about
  // -1e300, so X goes to the end of the int32 range and not to 0. Y is unaffected: 1 of 0..2 gives
  // 128, and 255 - 128 = 127.
  EXPECT_EQ(p[0].X, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(p[2].X, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(p[1].Y, 127);
}

// 2147483520 is the largest float below 2^31 and so the last one that converts without being held
// at the top, while -2^31 fits exactly. NaN is neither above nor below any bound and has its own
// answer, 0.
TEST(NearestInt32, RoundsHalvesToEvenAndHoldsTheEnds) {
  const struct {
    float value;
    std::int32_t expected;
  } cases[] = {
      {0.5f, 0},
      {1.5f, 2},
      {2.5f, 2},
      {-0.5f, 0},
      {-1.5f, -2},
      {127.5f, 128},
      {126.5f, 126},
      {2147483520.0f, 2147483520},
      {3e9f, std::numeric_limits<std::int32_t>::max()},
      {-3e9f, std::numeric_limits<std::int32_t>::min()},
      {-2147483648.0f, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(detail::nearestInt32(c.value), c.expected);
  }
}

}  // namespace
}  // namespace vemu::app
