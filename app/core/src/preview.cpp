#include "core/preview.h"

#include <array>
#include <cmath>
#include <limits>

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

void RenderView(Canvas& bitmap, const AttributeRows& list, const AttributeRowIndex& index,
                TViewKind ViewKind) {
  using detail::nearestInt32;
  using detail::storeFloat;
  using Ext = long double;

  ClearBitmap(bitmap, clBlack);
  TViewBounds B;
  SelectedBounds(list, index, B);

  const float DX = storeFloat(Ext{B.XMax} - B.XMin);
  const float DY = storeFloat(Ext{B.YMax} - B.YMin);
  const float DZ = storeFloat(Ext{B.ZMax} - B.ZMin);
  // No selected vertex, or all of them at one point: the view stays black.
  if (std::sqrt(Ext{DX} * DX + Ext{DY} * DY + Ext{DZ} * DZ) <= 1e-7L) return;

  // Each axis is stretched to the box on its own; a flat axis keeps scale 1.
  const float SX = DX > 1e-8L ? storeFloat(1.0L / DX) : 1.0f;
  const float SY = DY > 1e-8L ? storeFloat(1.0L / DY) : 1.0f;
  const float SZ = DZ > 1e-8L ? storeFloat(1.0L / DZ) : 1.0f;

  bitmap.setBrushColor(clGreen);
  bitmap.setPenColor(clLime);

  const int W = bitmap.width();
  const int H = bitmap.height();
  float acrossMin = B.XMin, upMin = B.YMin, acrossScale = SX, upScale = SY;
  double TZARK_Vertex::*acrossField = &TZARK_Vertex::X;
  double TZARK_Vertex::*upField = &TZARK_Vertex::Y;
  switch (ViewKind) {
    case vkXY:
      break;
    case vkXZ:
      upMin = B.ZMin;
      upScale = SZ;
      upField = &TZARK_Vertex::Z;
      break;
    case vkYZ:
      acrossMin = B.YMin;
      acrossScale = SY;
      acrossField = &TZARK_Vertex::Y;
      upMin = B.ZMin;
      upScale = SZ;
      upField = &TZARK_Vertex::Z;
      break;
  }

  std::array<Point, kMaxPolygonPoints> points;
  forEachSelectedPrimitive(list, index, [&](const TZARK_Primitive& prim) {
    std::size_t n = 0;
    for (const TZARK_Vertex* v = prim.Vertices; v != nullptr && n < points.size(); v = v->Next) {
      const float A = storeFloat(W * ((Ext{v->*acrossField} - acrossMin) * acrossScale));
      const float U = storeFloat(H * ((Ext{v->*upField} - upMin) * upScale));
      // Row 0 is the top of the bitmap, so larger coordinates go up.
      points[n].X = nearestInt32(A);
      points[n].Y = clampToInt32(std::int64_t{H} - 1 - nearestInt32(U));
      ++n;
    }
    bitmap.polygon(points.data(), n);
  });
}

}  // namespace vemu::app
