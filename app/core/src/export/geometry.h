#pragma once

// The points, normals and numbers of the model as every format writes them.

#include <array>
#include <optional>
#include <vector>

#include "zark/shape_model.h"

namespace vemu::app::exporter {

using Point = std::array<double, 3>;

// Newell's normal: the best-fit plane's normal of a polygon in any order of
// its points, with a length of twice its area.
Point newellNormal(const std::vector<Point>& points);

// Written axes: (X, Y, Z) becomes (X, Z, -Y), a rotation, so windings and
// handedness stay as they were.
inline Point toYUp(double x, double y, double z) { return {x, z, -y}; }

bool fitsFloat(double value);

// A number as glTF stores it: the nearest float, and beyond the float's
// range its largest value, so a file with far-flung points still loads.
float toFloat(double value);

// The polygon's points as they are written, for triangulation and face normals.
void gatherPoints(const TZARK_Primitive& prim, std::vector<Point>& points);

// The normal a vertex is written with: its own, unit length; the polygon's
// where its own has no direction. `face` caches the polygon's normal and
// `points` is scratch space.
Point normalOf(const TZARK_Vertex& v, const TZARK_Primitive& prim, std::vector<Point>& points,
               std::optional<Point>& face);

}  // namespace vemu::app::exporter
