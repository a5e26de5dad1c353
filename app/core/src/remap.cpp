#include "core/remap.h"

#include <cmath>
#include <new>
#include <optional>

#include "selection_chunks.h"
#include "zark/errors.h"

#if defined(__FAST_MATH__)
#error "The remapping must round as written: build without -ffast-math."
#endif

namespace vemu::app {
namespace detail {

double remapV(double V, double d, double RangeVMin) noexcept {
  double t = static_cast<double>(((static_cast<long double>(V) - RangeVMin) / d) * 2.0L - 1.0L);
  // With the file's range every V lies within [RangeVMin, RangeVMin + d],
  // and only rounding (or a range whose d lost its "+ 1" to it) pushes t one
  // ulp past 1; with poles the user gave, or a range over part of the file,
  // a V may lie far outside. Held to [-1, 1], such a V goes to the nearest
  // pole, where the square root below would otherwise give NaN.
  if (t > 1.0) t = 1.0;
  if (t < -1.0) t = -1.0;
  const long double tx = t;
  // The arc cosine as atan2(sine, cosine): acos itself loses the last digits
  // near the poles, and the written numbers must match to the last digit.
  const long double a = std::atan2(std::sqrt(1.0L - tx * tx), tx);
  return static_cast<double>(((-a / kExtendedPi) * d + d) + RangeVMin);
}

}  // namespace detail

VRemapper::VRemapper(const Sphere& sphere) : d_(sphere.d), bottom_(sphere.bottom) {
  if (!std::isfinite(d_)) throw OverflowError();
}

double VRemapper::operator()(double v) const noexcept {
  // With d = 0 every height would divide by zero; there is no sphere to
  // straighten V onto.
  return changesNothing() ? v : detail::remapV(v, d_, bottom_);
}

namespace {

// The remap of a large selection on two threads; every vertex gets the same
// arithmetic as on one. False, having changed nothing, when the selection
// is small or there is no memory for the list of chunks.
bool remapInParallel(const AttributeRows& list, const VRemapper& remap, unsigned coresShare) {
  std::optional<detail::SelectionChunks> chunks;
  try {
    chunks.emplace(list, true);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!chunks->worthTwoThreads(coresShare)) return false;
  chunks->runOnTwoThreads([&](std::size_t c) {
    chunks->forEachIn(c, [&](TZARK_Primitive& prim) {
      for (TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) v->V = remap(v->V);
    });
  });
  return true;
}

}  // namespace

void RemapSelected(const AttributeRows& list, const Sphere& sphere, unsigned coresShare) {
  const VRemapper remap(sphere);
  if (remap.changesNothing()) return;
  if (remapInParallel(list, remap, coresShare)) return;
  forEachSelectedVertex(list, [&](TZARK_Vertex& v) { v.V = remap(v.V); });
}

void RemapSelected(const AttributeRows& list, const UVRange& range) {
  RemapSelected(list, sphereOfRange(range, SphereExtent::kClassic));
}

}  // namespace vemu::app
