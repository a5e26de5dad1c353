#include "core/preview.h"

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace vemu::app {
namespace detail {

float storeFloat(long double value) noexcept {
  constexpr long double kMax = std::numeric_limits<float>::max();
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > kMax) return std::numeric_limits<float>::max();
  if (value < -kMax) return -std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

std::int32_t nearestInt32(float value) noexcept {
  // nearbyint rounds in the current mode, which is to nearest, ties to even.
  const float r = std::nearbyint(value);
  if (std::isnan(r)) return 0;
  if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (r < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace detail

namespace {

std::int32_t clampToInt32(std::int64_t value) noexcept {
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

void ClearBitmap(Canvas& bitmap, Color color) {
  bitmap.setBrushColor(color);
  bitmap.fill(color);
}

void SelectedBounds(const AttributeRows& list, const AttributeRowIndex& index,
                    TViewBounds& Bounds) {
  using detail::storeFloat;
  Bounds = TViewBounds{};
  if (list.rowCount() == 0) return;
  bool first = true;
  forEachSelectedVertex(list, index, [&](const TZARK_Vertex& v) {
    if (first) {
      Bounds.XMin = Bounds.XMax = storeFloat(v.X);
      Bounds.YMin = Bounds.YMax = storeFloat(v.Y);
      Bounds.ZMin = Bounds.ZMax = storeFloat(v.Z);
      first = false;
      return;
    }
    // The double coordinate is compared with the float bound as it stands.
    if (v.X < Bounds.XMin) Bounds.XMin = storeFloat(v.X);
    if (v.X > Bounds.XMax) Bounds.XMax = storeFloat(v.X);
    if (v.Y < Bounds.YMin) Bounds.YMin = storeFloat(v.Y);
    if (v.Y > Bounds.YMax) Bounds.YMax = storeFloat(v.Y);
    if (v.Z < Bounds.ZMin) Bounds.ZMin = storeFloat(v.Z);
    if (v.Z > Bounds.ZMax) Bounds.ZMax = storeFloat(v.Z);
  });
}

namespace {

enum class Axis : std::uint8_t { kX, kY, kZ };

double coordinate(const TZARK_Vertex& v, Axis axis) {
  switch (axis) {
    case Axis::kX:
      return v.X;
    case Axis::kY:
      return v.Y;
    case Axis::kZ:
      return v.Z;
  }
  return v.X;
}

// How one coordinate maps onto one side of a bitmap of `size` pixels:
// nearestInt32(storeFloat(size * ((c - min) * scale))), the arithmetic in
// long double.
struct AxisScale {
  Axis axis = Axis::kX;
  float min = 0.0f;
  float scale = 1.0f;
  int size = 0;
  friend bool operator==(const AxisScale&, const AxisScale&) = default;
};

std::int32_t scaledExactly(double c, const AxisScale& s) {
  using Ext = long double;
  return detail::nearestInt32(detail::storeFloat(s.size * ((Ext{c} - s.min) * s.scale)));
}

std::int32_t scaled(double c, const AxisScale& s) {
  // The same three steps in double land within |a| 2^-50 of the exact
  // value, and the long double steps with their rounding to float within
  // |a| 2^-23 of it. Unless `a` lies that close to a half, both round to
  // the same integer; near a half (about one value in a thousand), and for
  // NaN, infinities and huge values, the long double steps decide.
  const double a = (c - double{s.min}) * double{s.scale} * s.size;
  const double magnitude = std::fabs(a);
  if (magnitude < 0x1p30) {
    // Adding and taking away 1.5 * 2^52 rounds to an integer, halves to even.
    constexpr double kRound = 0x1.8p52;
    const double r = (a + kRound) - kRound;
    if (0.5 - std::fabs(a - r) > magnitude * 0x1p-20 + 0x1p-60) {
      return static_cast<std::int32_t>(r);
    }
  }
  return scaledExactly(c, s);
}

// The per-axis offsets and scales of a selection, shared by its views.
struct Frame {
  float min[3] = {};
  float scale[3] = {};
};

// False when the selection's extent is too small to draw.
bool frameOf(const TViewBounds& B, Frame& frame) {
  using detail::storeFloat;
  using Ext = long double;
  const float DX = storeFloat(Ext{B.XMax} - B.XMin);
  const float DY = storeFloat(Ext{B.YMax} - B.YMin);
  const float DZ = storeFloat(Ext{B.ZMax} - B.ZMin);
  // No selected vertex, or all of them at one point: the view stays black.
  if (std::sqrt(Ext{DX} * DX + Ext{DY} * DY + Ext{DZ} * DZ) <= 1e-7L) return false;
  // Each axis is stretched to the box on its own; a flat axis keeps scale 1.
  frame.min[0] = B.XMin;
  frame.min[1] = B.YMin;
  frame.min[2] = B.ZMin;
  frame.scale[0] = DX > 1e-8L ? storeFloat(1.0L / DX) : 1.0f;
  frame.scale[1] = DY > 1e-8L ? storeFloat(1.0L / DY) : 1.0f;
  frame.scale[2] = DZ > 1e-8L ? storeFloat(1.0L / DZ) : 1.0f;
  return true;
}

Axis acrossAxis(TViewKind kind) { return kind == vkYZ ? Axis::kY : Axis::kX; }
Axis upAxis(TViewKind kind) { return kind == vkXY ? Axis::kY : Axis::kZ; }

// Polygons are handed to the canvases in batches of about this many points.
constexpr std::size_t kBatchPoints = 4096;

// One view being drawn: its canvas and the batch under way.
struct ViewDraw {
  Canvas* canvas = nullptr;
  TViewKind kind = vkXY;
  int height = 0;
  std::size_t acrossSlot = 0;
  std::size_t upSlot = 0;
  std::vector<Point> points;
  std::vector<std::uint32_t> counts;
  std::size_t pointCount = 0;
  std::size_t polygonCount = 0;

  void flush() {
    if (polygonCount != 0) canvas->polygons(points.data(), counts.data(), polygonCount);
    pointCount = 0;
    polygonCount = 0;
  }
};

// Draws the selected primitives into each of `views`, the points of each
// vertex computed once for all of them.
void drawPrimitives(std::span<ViewDraw> views, const Frame& frame, const AttributeRows& list,
                    const AttributeRowIndex& index) {
  // The distinct axis mappings the views need: the views of one size share
  // their X, Y and Z mappings.
  std::array<AxisScale, 6> slots;
  std::size_t slotCount = 0;
  auto slotOf = [&](Axis axis, int size) {
    const auto a = static_cast<std::size_t>(axis);
    const AxisScale s{axis, frame.min[a], frame.scale[a], size};
    for (std::size_t i = 0; i < slotCount; ++i) {
      if (slots[i] == s) return i;
    }
    slots[slotCount] = s;
    return slotCount++;
  };
  for (ViewDraw& view : views) {
    view.height = view.canvas->height();
    view.acrossSlot = slotOf(acrossAxis(view.kind), view.canvas->width());
    view.upSlot = slotOf(upAxis(view.kind), view.height);
    view.points.resize(kBatchPoints + kMaxPolygonPoints);
    view.counts.resize(kBatchPoints + 1);
  }

  std::array<std::int32_t, 6> values{};
  std::size_t batched = 0;
  forEachSelectedPrimitive(list, index, [&](const TZARK_Primitive& prim) {
    std::uint32_t n = 0;
    for (const TZARK_Vertex* v = prim.Vertices; v != nullptr && n < kMaxPolygonPoints;
         v = v->Next) {
      for (std::size_t s = 0; s < slotCount; ++s) {
        values[s] = scaled(coordinate(*v, slots[s].axis), slots[s]);
      }
      for (ViewDraw& view : views) {
        // Row 0 is the top of the bitmap, so larger coordinates go up.
        view.points[view.pointCount++] = {
            values[view.acrossSlot],
            clampToInt32(std::int64_t{view.height} - 1 - values[view.upSlot])};
      }
      ++n;
    }
    for (ViewDraw& view : views) view.counts[view.polygonCount++] = n;
    // Empty primitives count too, so that the counts never overflow.
    batched += n + 1;
    if (batched >= kBatchPoints) {
      for (ViewDraw& view : views) view.flush();
      batched = 0;
    }
  });
  for (ViewDraw& view : views) view.flush();
}

void renderViews(std::span<ViewDraw> views, const AttributeRows& list,
                 const AttributeRowIndex& index) {
  for (ViewDraw& view : views) ClearBitmap(*view.canvas, clBlack);
  TViewBounds B;
  SelectedBounds(list, index, B);
  Frame frame;
  if (!frameOf(B, frame)) return;
  for (ViewDraw& view : views) {
    view.canvas->setBrushColor(clGreen);
    view.canvas->setPenColor(clLime);
  }
  drawPrimitives(views, frame, list, index);
}

}  // namespace

void RenderView(Canvas& bitmap, const AttributeRows& list, const AttributeRowIndex& index,
                TViewKind ViewKind) {
  std::array<ViewDraw, 1> views;
  views[0].canvas = &bitmap;
  views[0].kind = ViewKind;
  renderViews(views, list, index);
}

void RenderViews(const std::array<Canvas*, 3>& bitmaps, const AttributeRows& list,
                 const AttributeRowIndex& index) {
  // One canvas behind two views ends as the last view drawn on it.
  if (bitmaps[0] == bitmaps[1] || bitmaps[0] == bitmaps[2] || bitmaps[1] == bitmaps[2]) {
    for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) RenderView(*bitmaps[kind], list, index, kind);
    return;
  }
  std::array<ViewDraw, 3> views;
  for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) {
    views[kind].canvas = bitmaps[kind];
    views[kind].kind = kind;
  }
  renderViews(views, list, index);
}

}  // namespace vemu::app
