#include "core/remap.h"

#include <cmath>

#include "zark/errors.h"

#if defined(__FAST_MATH__)
#error "The remapping must round as written: build without -ffast-math."
#endif

namespace vemu::app {
namespace detail {

double RemapV(double V, double d, double RangeVMin) noexcept {
  double t = static_cast<double>(((static_cast<long double>(V) - RangeVMin) / d) * 2.0L - 1.0L);
  // A visited V lies within [RangeVMin, RangeVMin + d), so t lies within
  // [-1, 1); only a range whose d lost its "+ 1" to rounding could push t one
  // ulp past 1, and the square root below would then give NaN.
  if (t > 1.0) t = 1.0;
  if (t < -1.0) t = -1.0;
  const long double tx = t;
  // The arc cosine as atan2(sine, cosine): acos itself loses the last digits
  // near the poles, and the written numbers must match to the last digit.
  const long double a = std::atan2(std::sqrt(1.0L - tx * tx), tx);
  return static_cast<double>(((-a / kExtendedPi) * d + d) + RangeVMin);
}

}  // namespace detail

void RemapSelected(const AttributeRows& list, const AttributeRowIndex& index,
                   const UVRange& range) {
  const long double extent = (static_cast<long double>(range.RangeVMax) - range.RangeVMin) + 1.0L;
  // The first long double that rounds to infinity as a double.
  constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p1023L;
  if (!(extent < kDoubleOverflow && extent > -kDoubleOverflow)) throw OverflowError();
  const double d = static_cast<double>(extent);

  ForEachSelectedVertex(list, index,
                        [&](TZARK_Vertex& v) { v.V = detail::RemapV(v.V, d, range.RangeVMin); });
}

}  // namespace vemu::app
