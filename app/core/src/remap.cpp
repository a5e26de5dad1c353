#include "core/remap.h"

#include <cmath>

#include "zark/errors.h"

#if defined(__FAST_MATH__)
#error "The remapping must round as written: build without -ffast-math."
#endif

namespace vemu::app {
namespace detail {

double remapV(double V, double d, double RangeVMin) noexcept {
  double t = static_cast<double>(((static_cast<long double>(V) - RangeVMin) / d) * 2.0L - 1.0L);
  // A visited V lies within [RangeVMin, RangeVMin + d], so t lies within
  // [-1, 1]; only rounding (or a range whose d lost its "+ 1" to it) could
  // push t one ulp past 1, and the square root below would then give NaN.
  if (t > 1.0) t = 1.0;
  if (t < -1.0) t = -1.0;
  const long double tx = t;
  // The arc cosine as atan2(sine, cosine): acos itself loses the last digits
  // near the poles, and the written numbers must match to the last digit.
  const long double a = std::atan2(std::sqrt(1.0L - tx * tx), tx);
  return static_cast<double>(((-a / kExtendedPi) * d + d) + RangeVMin);
}

}  // namespace detail

VRemapper::VRemapper(const UVRange& range, SphereExtent extent) : vMin_(range.RangeVMin) {
  long double e = static_cast<long double>(range.RangeVMax) - range.RangeVMin;
  if (extent == SphereExtent::kClassic) e += 1.0L;
  // The first long double that rounds to infinity as a double.
  constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p1023L;
  if (!(e < kDoubleOverflow && e > -kDoubleOverflow)) throw OverflowError();
  d_ = static_cast<double>(e);
  // With d = 0 every height would divide by zero; all V are equal then, and
  // a sphere of no extent has nothing to straighten.
  changesNothing_ = extent == SphereExtent::kRange && d_ == 0.0;
}

double VRemapper::operator()(double v) const noexcept {
  return changesNothing_ ? v : detail::remapV(v, d_, vMin_);
}

void RemapSelected(const AttributeRows& list, const AttributeRowIndex& index, const UVRange& range,
                   SphereExtent extent) {
  const VRemapper remap(range, extent);
  if (remap.changesNothing()) return;
  forEachSelectedVertex(list, index, [&](TZARK_Vertex& v) { v.V = remap(v.V); });
}

}  // namespace vemu::app
