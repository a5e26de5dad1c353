/*
 * Computes the points and normals the exporters write, in the written axes. normalOf prefers the
 * vertex's own normal and works out the polygon's only when one is needed, from points that
 * gatherPoints has already rotated, so both kinds share the same axes.
 */
#include "export/geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vemu::app::exporter {

// The last point pairs with the first to close the polygon. The unit square (0,0,0), (1,0,0),
// (1,1,0), (0,1,0) gives (0, 0, 2); an empty list gives zero.
Point newellNormal(const std::vector<Point>& points) {
  Point n{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % points.size()];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  return n;
}

bool fitsFloat(double value) { return std::fabs(value) <= FLT_MAX; }

float toFloat(double value) {
  return static_cast<float>(
      std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

void gatherPoints(const TZARK_Primitive& prim, std::vector<Point>& points) {
  points.clear();
  for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) {
    points.push_back(toYUp(v->X, v->Y, v->Z));
  }
}

namespace {

// Scaled by its largest component first, so that neither a huge nor a tiny
// vector overflows or vanishes on the way.
Point unitOr(const Point& n, const Point& fallback) {
  // For (0, 3e200, 4e200) the scaled vector is (0, 0.75, 1) with length 1.25, giving (0, 0.6,
  // 0.8); squaring the original components would overflow.
  const double largest = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])});
  if (!(largest > 0.0) || !std::isfinite(largest)) return fallback;
  const Point m{n[0] / largest, n[1] / largest, n[2] / largest};
  const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  return {m[0] / length, m[1] / length, m[2] / length};
}

}  // namespace

Point normalOf(const TZARK_Vertex& v, const TZARK_Primitive& prim, std::vector<Point>& points,
               std::optional<Point>& face) {
  // The zero fallback serves as a marker: a unit vector never equals it, so the exact comparison
  // below is enough.
  const Point own = unitOr(toYUp(v.NX, v.NY, v.NZ), {0.0, 0.0, 0.0});
  if (own != Point{0.0, 0.0, 0.0}) return own;
  if (!face) {
    gatherPoints(prim, points);
    // A polygon without area has no direction either and gets +Y, so a unit vector is still
    // written.
    face = unitOr(newellNormal(points), {0.0, 1.0, 0.0});
  }
  return *face;
}

}  // namespace vemu::app::exporter
