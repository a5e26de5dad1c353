/*
 * Works out the sphere, a bottom and a height d, onto which V is remapped. fitSphere measures the
 * V of the selection or the file, tells normalized units from texels by it, and then takes the
 * sphere from the user's poles or from a range. The other functions are its steps, apart from
 * countOutsidePoles, which counts the V that given poles do not cover.
 */
#include "core/sphere_fit.h"

#include <limits>
#include <new>

#include "core/conversion.h"
#include "selection_chunks.h"

namespace vemu::app {
namespace {

// bottom + d as the remap takes it: the difference (and the "+ 1") in
// extended precision, stored once as a double.
Sphere sphereSpanning(double bottom, long double extent) noexcept {
  // The first long double that rounds to infinity as a double.
  constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p1023L;
  // Written as a negated "within bounds" so that a NaN extent also ends up here. The infinite d
  // then makes VRemapper throw OverflowError.
  if (!(extent < kDoubleOverflow && extent > -kDoubleOverflow)) {
    return {bottom, std::numeric_limits<double>::infinity()};
  }
  return {bottom, static_cast<double>(extent)};
}

bool withinUnit(double value) noexcept {
  return value >= -kNormalizedTolerance && value <= 1.0 + kNormalizedTolerance;
}

}  // namespace

Sphere sphereOfRange(const UVRange& range, SphereExtent extent) noexcept {
  long double e = static_cast<long double>(range.RangeVMax) - range.RangeVMin;
  // V from 0 to 255 gives d = 256 with the classic extent and 255 with the range extent; for V
  // from 0 to 1 the two are 2 and 1.
  if (extent == SphereExtent::kClassic) e += 1.0L;
  return sphereSpanning(range.RangeVMin, e);
}

Sphere sphereOfPoles(const Poles& poles) noexcept {
  return sphereSpanning(poles.bottom, static_cast<long double>(poles.top) - poles.bottom);
}

// Leaves `range` untouched and returns false when no vertex of a primitive with U and V is found.
// The walk on two threads and the one below give the same bounds.
bool computeTexturedRange(const AttributeRows& list, RangeScope scope, UVRange& range,
                          unsigned coresShare) {
  try {
    const detail::SelectionChunks chunks(list, scope == RangeScope::kSelected);
    if (chunks.worthTwoThreads(coresShare)) return detail::uvRangeOnTwoThreads(chunks, true, range);
  } catch (const std::bad_alloc&) {
    // No memory for the chunks: one walk needs none.
  }
  UVRange found;
  bool seen = false;
  const auto visit = [&](const TZARK_Primitive& prim) {
    if (!carriesUV(prim.Kind)) return;
    for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) {
      widenUVRange(found, seen, *v);
    }
  };
  if (scope == RangeScope::kSelected) {
    forEachSelectedPrimitive(list, visit);
  } else {
    for (std::size_t r = 0; r < list.rowCount(); ++r) {
      for (const TZARK_Primitive* prim : list.primitivesOf(r)) visit(*prim);
    }
  }
  if (seen) range = found;
  return seen;
}

UvUnits uvUnitsOf(const UVRange& texturedRange) noexcept {
  // Both ends must fit: V from 0 to 1.5 counts as texels.
  return withinUnit(texturedRange.RangeVMin) && withinUnit(texturedRange.RangeVMax)
             ? UvUnits::kNormalized
             : UvUnits::kTexels;
}

SphereFit fitSphere(const AttributeRows& list, const UVRange& fileRange,
                    const SphereOptions& options, unsigned coresShare) {
  SphereFit fit;
  if (computeTexturedRange(list, options.range, fit.texturedRange, coresShare)) {
    // Units given by the user win over the measured ones, but without any textured vertex the
    // units stay empty even then.
    fit.units = options.units.value_or(uvUnitsOf(fit.texturedRange));
  }
  // Given poles settle the sphere alone: the extent and the file's range play no part.
  if (options.poles) {
    fit.fromPoles = true;
    fit.range.RangeVMin = options.poles->bottom;
    fit.range.RangeVMax = options.poles->top;
    fit.sphere = sphereOfPoles(*options.poles);
    return fit;
  }
  switch (options.extent) {
    case ExtentChoice::kClassic:
      fit.extent = SphereExtent::kClassic;
      break;
    case ExtentChoice::kRange:
      fit.extent = SphereExtent::kRange;
      break;
    case ExtentChoice::kAuto:
      // Needs the units found above. Empty units do not equal kNormalized, so they lead to the
      // classic extent.
      fit.extent =
          fit.units == UvUnits::kNormalized ? SphereExtent::kRange : SphereExtent::kClassic;
      break;
  }
  if (options.range == RangeScope::kSelected) {
    if (!fit.units) {
      // Nothing converted carries U and V: there is no V to fit a sphere to.
      fit.sphere = {0.0, 0.0};
      return fit;
    }
    fit.range = fit.texturedRange;
  } else {
    fit.range = fileRange;
  }
  fit.sphere = sphereOfRange(fit.range, fit.extent);
  // Only the hint needs it: one more walk over the selection, only then.
  if (options.range == RangeScope::kFile && fit.classicOnNormalizedV()) {
    UVRange selected;
    if (computeTexturedRange(list, RangeScope::kSelected, selected, coresShare) &&
        (selected.RangeVMin > fit.range.RangeVMin || selected.RangeVMax < fit.range.RangeVMax)) {
      fit.narrowerSelection = selected;
    }
  }
  return fit;
}

std::size_t countOutsidePoles(const AttributeRows& list, const Poles& poles) {
  std::size_t outside = 0;
  forEachSelectedPrimitive(list, [&](const TZARK_Primitive& prim) {
    if (!carriesUV(prim.Kind)) return;
    for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) {
      // A V exactly on a pole counts as inside.
      if (v->V < poles.bottom || v->V > poles.top) ++outside;
    }
  });
  return outside;
}

}  // namespace vemu::app
