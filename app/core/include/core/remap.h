#pragma once

// The spherical remapping of V: a texture laid on by cylindrical projection
// (V linear in height) becomes one laid on by spherical projection (V linear
// in polar angle).

#include "core/attribute_selection.h"

namespace vemu::app {

// pi rounded to the 64-bit mantissa of long double (x87 extended precision).
inline constexpr long double kExtendedPi = 3.14159265358979323851L;
static_assert(kExtendedPi == 0xc.90fdaa22168c235p-2L, "long double must be the x87 80-bit format");

// Which part of the V range the sphere spans, that is which d the remap takes.
enum class SphereExtent {
  // d = (RangeVMax - RangeVMin) + 1: made for V in texel units (0 to 255 gives
  // d = 256, the whole sphere). For V in the unit range it uses only the
  // lower half of the curve (0.5 becomes 2/3). The default: unchanged bytes.
  kClassic,
  // d = RangeVMax - RangeVMin: RangeVMin is the bottom pole and RangeVMax the
  // top, so a unit-range V becomes exactly 1 - theta/pi. A zero extent
  // changes nothing.
  kRange,
};

// Rewrites in place the V of every vertex of the selected-vertex walk of
// `list` and `index`, taking the sphere from the V bounds of `range`:
// with d = (RangeVMax - RangeVMin) + 1 (kClassic; kRange drops the "+ 1" and
// leaves every V as it is when d is 0), a value V maps onto
// RangeVMin + d * (1 - arccos(2 (V - RangeVMin) / d - 1) / pi).
// The map is increasing and keeps RangeVMin, RangeVMin + d/2 and
// RangeVMin + d fixed; every call converts whatever V holds at that moment.
// Computed in 80-bit extended precision with d and the normalised height
// stored as doubles, so results match to the last digit of the number text.
// Throws OverflowError (before any vertex changes) when d lies beyond the
// double range.
void RemapSelected(const AttributeRows& list, const AttributeRowIndex& index, const UVRange& range,
                   SphereExtent extent = SphereExtent::kClassic);

// The value RemapSelected writes for one V, with the very same arithmetic:
// what the converted V of a vertex will be, without touching the model.
class VRemapper {
 public:
  // Throws OverflowError where RemapSelected would (d beyond the double range).
  VRemapper(const UVRange& range, SphereExtent extent);

  // Whether the remap leaves every V as it is (kRange with a zero extent).
  bool changesNothing() const noexcept { return changesNothing_; }
  // The new value of `v`, which is expected within the range the remapper was
  // made for; values outside are held at the nearest pole.
  double operator()(double v) const noexcept;
  // The sphere's extent d.
  double d() const noexcept { return d_; }

 private:
  double d_ = 1.0;
  double vMin_ = 0.0;
  bool changesNothing_ = false;
};

namespace detail {
// The new value of one V, given d and RangeVMin (see RemapSelected).
double remapV(double V, double d, double RangeVMin) noexcept;
}  // namespace detail

}  // namespace vemu::app
