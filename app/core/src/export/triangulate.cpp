#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/shape_export.h"
#include "export/geometry.h"

namespace vemu::app {

namespace {

using exporter::newellNormal;
using exporter::Point;

// 2D cross product of (b - a) and (c - b).
double turn(const std::array<double, 2>& a, const std::array<double, 2>& b,
            const std::array<double, 2>& c) {
  return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
}

double area2(const std::array<double, 2>& a, const std::array<double, 2>& b,
             const std::array<double, 2>& c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

bool insideTriangle(const std::array<double, 2>& p, const std::array<double, 2>& a,
                    const std::array<double, 2>& b, const std::array<double, 2>& c) {
  return area2(a, b, p) >= 0.0 && area2(b, c, p) >= 0.0 && area2(c, a, p) >= 0.0;
}

void fan(std::size_t n, std::vector<std::uint32_t>& triangles) {
  for (std::size_t i = 1; i + 1 < n; ++i) {
    triangles.insert(triangles.end(),
                     {0U, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)});
  }
}

}  // namespace

namespace detail {

bool triangulatePolygon(const std::vector<Point>& points, std::vector<std::uint32_t>& triangles) {
  const std::size_t n = points.size();
  if (n < 3) return false;
  if (n == 3) {
    fan(n, triangles);
    return false;
  }
  // The plane: drop the axis the normal leans on most, and turn the outline
  // counter-clockwise in the two that remain.
  const Point normal = newellNormal(points);
  std::size_t drop = 0;
  for (std::size_t a = 1; a < 3; ++a) {
    if (std::fabs(normal[a]) > std::fabs(normal[drop])) drop = a;
  }
  if (!(std::fabs(normal[drop]) > 0.0) || !std::isfinite(normal[drop])) {
    fan(n, triangles);  // no area: nothing can show concave
    return false;
  }
  const std::size_t u = (drop + 1) % 3;
  const std::size_t w = (drop + 2) % 3;
  const double sign = normal[drop] > 0.0 ? 1.0 : -1.0;
  std::vector<std::array<double, 2>> flat(n);
  for (std::size_t i = 0; i < n; ++i) flat[i] = {points[i][u], sign * points[i][w]};
  bool convex = true;
  for (std::size_t i = 0; i < n && convex; ++i) {
    convex = turn(flat[i], flat[(i + 1) % n], flat[(i + 2) % n]) >= 0.0;
  }
  if (convex) {
    fan(n, triangles);
    return false;
  }
  std::vector<std::uint32_t> left(n);
  for (std::size_t i = 0; i < n; ++i) left[i] = static_cast<std::uint32_t>(i);
  // Only a corner that turns the other way (or not at all) can lie inside an
  // ear when any corner does, and cutting ears never makes one: testing
  // those alone keeps a large, nearly convex outline fast.
  std::vector<std::uint32_t> reflex;
  for (std::size_t k = 0; k < n; ++k) {
    if (turn(flat[(k + n - 1) % n], flat[k], flat[(k + 1) % n]) <= 0.0) {
      reflex.push_back(static_cast<std::uint32_t>(k));
    }
  }
  std::vector<bool> removed(n, false);
  // Walks round the outline cutting ears; a full round without one means the
  // outline crosses itself, and ends the walk, so this ends on any input.
  std::size_t i = 0, misses = 0;
  while (left.size() > 3 && misses < left.size()) {
    i %= left.size();
    const std::uint32_t a = left[(i + left.size() - 1) % left.size()];
    const std::uint32_t b = left[i];
    const std::uint32_t c = left[(i + 1) % left.size()];
    bool ear = area2(flat[a], flat[b], flat[c]) > 0.0;
    for (std::size_t k = 0; ear && k < reflex.size(); ++k) {
      const std::uint32_t p = reflex[k];
      if (removed[p] || p == a || p == b || p == c || flat[p] == flat[a] || flat[p] == flat[b] ||
          flat[p] == flat[c]) {
        continue;
      }
      ear = !insideTriangle(flat[p], flat[a], flat[b], flat[c]);
    }
    if (!ear) {
      ++i;
      ++misses;
      continue;
    }
    triangles.insert(triangles.end(), {a, b, c});
    removed[b] = true;
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
    // The corner before the cut may have become an ear.
    i = i + left.size() - 1;
    misses = 0;
  }
  // What no ear could be cut from (it crosses itself): a fan.
  for (std::size_t k = 1; k + 1 < left.size(); ++k) {
    triangles.insert(triangles.end(), {left[0], left[k], left[k + 1]});
  }
  return true;
}

}  // namespace detail

}  // namespace vemu::app
