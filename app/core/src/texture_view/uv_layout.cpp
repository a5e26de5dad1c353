#include "texture_view/uv_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "texture_view/picture_style.h"

namespace vemu::app::texview {
namespace {

// A one-pixel line between pixel-space points, clipped to the target before
// it is walked.
void drawLine(PixelImage& target, double xa, double ya, double xb, double yb,
              std::uint32_t colour) {
  if (!std::isfinite(xa) || !std::isfinite(ya) || !std::isfinite(xb) || !std::isfinite(yb)) return;
  // Liang-Barsky against the box of pixel centres, widened by half a pixel;
  // in extended precision, where no difference of two doubles overflows.
  using Ext = long double;
  const Ext lo[2] = {-0.5L, -0.5L};
  const Ext hi[2] = {target.width - 0.5L, target.height - 0.5L};
  const Ext start[2] = {xa, ya};
  const Ext delta[2] = {Ext{xb} - xa, Ext{yb} - ya};
  Ext t0 = 0.0L, t1 = 1.0L;
  for (int k = 0; k < 2; ++k) {
    for (int side = 0; side < 2; ++side) {
      const Ext p = side == 0 ? -delta[k] : delta[k];
      const Ext q = side == 0 ? start[k] - lo[k] : hi[k] - start[k];
      if (p == 0.0L) {
        if (q < 0.0L) return;
        continue;
      }
      const Ext t = q / p;
      if (p < 0.0L) {
        t0 = std::max(t0, t);
      } else {
        t1 = std::min(t1, t);
      }
    }
  }
  if (t0 > t1) return;
  const auto x0 = static_cast<double>(start[0] + delta[0] * t0);
  const auto y0 = static_cast<double>(start[1] + delta[1] * t0);
  const auto x1 = static_cast<double>(start[0] + delta[0] * t1);
  const auto y1 = static_cast<double>(start[1] + delta[1] * t1);
  const int n = static_cast<int>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0))));
  for (int s = 0; s <= n; ++s) {
    const double t = n == 0 ? 0.0 : static_cast<double>(s) / n;
    const auto x = static_cast<int>(std::lround(x0 + (x1 - x0) * t));
    const auto y = static_cast<int>(std::lround(y0 + (y1 - y0) * t));
    if (x < 0 || y < 0 || x >= target.width || y >= target.height) continue;
    target.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width) +
                  static_cast<std::size_t>(x)] = colour;
  }
}

}  // namespace

TextureRenderStats renderUvLayout(PixelImage& target, const AttributeRows& list,
                                  const TextureSampler& sampler, const UvPeriod& period,
                                  const std::optional<VRemapper>& remap, StopCheck& stop) {
  TextureRenderStats stats;
  // One period, its shape kept: the unit square, or the picture's shape in
  // texels.
  const double scale = kFitShare * std::min(target.width / period.u, target.height / period.v);
  const int across = static_cast<int>(period.u * scale);
  const int up = static_cast<int>(period.v * scale);
  const int left = (target.width - across) / 2;
  const int top = (target.height - up) / 2;
  for (int y = 0; y < up; ++y) {
    const double v = 1.0 - (y + 0.5) / up;
    for (int x = 0; x < across; ++x) {
      const double u = (x + 0.5) / across;
      target.pixels[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(target.width) +
                    static_cast<std::size_t>(left + x)] = sampler.sampleUnit(u, v);
    }
  }
  // The picture's edges, just outside it: where U and V leave the picture
  // and it repeats.
  if (across > 0 && up > 0) {
    const double l = left - 1.0, r = left + across, t = top - 1.0, b = top + up;
    drawLine(target, l, t, r, t, kPictureEdge);
    drawLine(target, r, t, r, b, kPictureEdge);
    drawLine(target, r, b, l, b, kPictureEdge);
    drawLine(target, l, b, l, t, kPictureEdge);
  }
  // U = 0 and one period sit on the picture's first and last columns, V = 0
  // and one period on its bottom and top rows.
  const double spanAcross = across > 1 ? across - 1 : 0;
  const double spanUp = up > 1 ? up - 1 : 0;
  const auto toX = [&](double u) { return left + u / period.u * spanAcross; };
  const auto toY = [&](double v) { return top + (1.0 - v / period.v) * spanUp; };
  forEachSelectedPrimitive(list, [&](const TZARK_Primitive& prim) {
    stop.primitiveDone();
    ++stats.primitives;
    if (!carriesUV(prim.Kind)) {
      ++stats.untexturedPrimitives;
      return;
    }
    const TZARK_Vertex* first = prim.Vertices;
    if (first == nullptr) return;
    const auto vOf = [&](const TZARK_Vertex& v) { return remap ? (*remap)(v.V) : v.V; };
    const double firstV = vOf(*first);
    double prevU = first->U, prevV = firstV;
    for (const TZARK_Vertex* v = first->Next; v != nullptr; v = v->Next) {
      const double nextV = vOf(*v);
      drawLine(target, toX(prevU), toY(prevV), toX(v->U), toY(nextV), kOutline);
      prevU = v->U;
      prevV = nextV;
    }
    drawLine(target, toX(prevU), toY(prevV), toX(first->U), toY(firstV), kOutline);
  });
  return stats;
}

}  // namespace vemu::app::texview
