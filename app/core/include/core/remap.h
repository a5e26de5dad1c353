#pragma once

// The spherical remapping of V: a texture laid on by cylindrical projection
// (V linear in height) becomes one laid on by spherical projection (V linear
// in polar angle).

#include "core/attribute_selection.h"

namespace vemu::app {

// pi rounded to the 64-bit mantissa of long double (x87 extended precision).
inline constexpr long double kExtendedPi = 3.14159265358979323851L;
static_assert(kExtendedPi == 0xc.90fdaa22168c235p-2L, "long double must be the x87 80-bit format");

// Rewrites in place the V of every vertex of the selected-vertex walk of
// `list` and `index`, taking the sphere from the V bounds of `range`:
// with d = (RangeVMax - RangeVMin) + 1, a value V maps onto
// RangeVMin + d * (1 - arccos(2 (V - RangeVMin) / d - 1) / pi).
// The map is increasing and keeps RangeVMin, RangeVMin + d/2 and
// RangeVMin + d fixed; every call converts whatever V holds at that moment.
// Computed in 80-bit extended precision with d and the normalised height
// stored as doubles, so results match to the last digit of the number text.
// Throws OverflowError (before any vertex changes) when d lies beyond the
// double range.
void RemapSelected(const AttributeRows& list, const AttributeRowIndex& index, const UVRange& range);

namespace detail {
// The new value of one V, given d and RangeVMin (see RemapSelected).
double RemapV(double V, double d, double RangeVMin) noexcept;
}  // namespace detail

}  // namespace vemu::app
