#pragma once

// The spherical remapping of V: a texture laid on by cylindrical projection
// (V linear in height) becomes one laid on by spherical projection (V linear
// in polar angle).

#include <cstddef>

#include "core/attribute_selection.h"
#include "core/sphere_fit.h"

namespace vemu::app {

// pi rounded to the 64-bit mantissa of long double (x87 extended precision).
inline constexpr long double kExtendedPi = 3.14159265358979323851L;
static_assert(kExtendedPi == 0xc.90fdaa22168c235p-2L, "long double must be the x87 80-bit format");

// Rewrites in place the V of every vertex of the selected-vertex walk of
// `list` onto `sphere` (its bottom pole b and extent d, as
// fitSphere gives them): a value V maps onto
// b + d * (1 - arccos(2 (V - b) / d - 1) / pi), a value outside the poles
// onto the nearest pole. The map is increasing and keeps b, b + d/2 and
// b + d fixed; every call converts whatever V holds at that moment. A
// sphere with d = 0 leaves every V as it is.
// Computed in 80-bit extended precision with d and the normalised height
// stored as doubles, so results match to the last digit of the number text.
// Throws OverflowError (before any vertex changes) when d is infinite (a
// range beyond the double range). A large selection is remapped on two
// threads when the process may use two cores within `coresShare` (see
// vemu::coresWithin; 0: no share), each vertex with the same arithmetic;
// the list is only asked from the calling thread.
void RemapSelected(const AttributeRows& list, const Sphere& sphere, unsigned coresShare = 0);

// The conversion as designed: onto the sphere of `range` with the classic
// extent, bottom pole RangeVMin and d = (RangeVMax - RangeVMin) + 1.
void RemapSelected(const AttributeRows& list, const UVRange& range);

// The value RemapSelected writes for one V, with the very same arithmetic:
// what the converted V of a vertex will be, without touching the model.
class VRemapper {
 public:
  // Throws OverflowError where RemapSelected would (d infinite).
  explicit VRemapper(const Sphere& sphere);

  // Whether the remap leaves every V as it is (d = 0).
  bool changesNothing() const noexcept { return d_ == 0.0; }
  // The new value of `v`; values outside the poles are held at the nearest one.
  double operator()(double v) const noexcept;
  // The sphere's extent d.
  double d() const noexcept { return d_; }

 private:
  double d_ = 1.0;
  double bottom_ = 0.0;
};

namespace detail {
// The new value of one V, given d and RangeVMin (see RemapSelected).
double remapV(double V, double d, double RangeVMin) noexcept;

// Test hook: selections of at least `minVertices` vertices are remapped on
// two threads, in chunks of `chunkPrimitives` (0: the default for either).
void setParallelRemapForTesting(std::size_t minVertices, std::size_t chunkPrimitives) noexcept;
}  // namespace detail

}  // namespace vemu::app
