/*
 * Draws the selected primitives into a pixel buffer, either as a flat UV layout or as a shaded,
 * textured 3-D view. The caller first settles the units with uvUnitsFor and the repeat length of
 * the texture with uvPeriodFor, then passes both results on through the options. In the 3-D view
 * each primitive is projected, given one shade and split into triangles for the depth-buffered
 * rasteriser. V is converted while drawing, so the shape itself is never changed.
 */
#include "core/texture_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "texture_view/picture_style.h"
#include "texture_view/rasteriser.h"
#include "texture_view/sampler.h"
#include "texture_view/stop_check.h"
#include "texture_view/uv_layout.h"
#include "texture_view/view_transform.h"

namespace vemu::app {
namespace {

using texview::kBlack;
using texview::kMinShade;
using texview::kUntexturedGrey;
using texview::Rasteriser;
using texview::ScreenVertex;
using texview::TextureSampler;
using texview::ViewTransform;

// The smallest power of two not below `largest`, at least 1.
double powerOfTwoAtLeast(double largest) {
  // Starting at 1 means that small, zero, negative or NaN input gives 1. A largest value of 300
  // gives 512, and 64 stays 64.
  double size = 1.0;
  // Doubles reach 2^1023; beyond that the period stays there.
  while (size < largest && size < 0x1p1023) size *= 2.0;
  return size;
}

}  // namespace

// An explicit choice wins over detection. Automatic takes the detected units, or normalized ones
// when nothing was detected.
UvUnits uvUnitsFor(UvUnitsChoice choice, std::optional<UvUnits> detected) noexcept {
  switch (choice) {
    case UvUnitsChoice::kNormalized:
      return UvUnits::kNormalized;
    case UvUnitsChoice::kTexels:
      return UvUnits::kTexels;
    case UvUnitsChoice::kAuto:
      break;
  }
  return detected.value_or(UvUnits::kNormalized);
}

UvPeriod uvPeriodFor(UvUnits units, const PixelImage* picture,
                     const UVRange& texturedRange) noexcept {
  if (units == UvUnits::kNormalized) return {};
  if (picture != nullptr && picture->width > 0 && picture->height > 0) {
    return {static_cast<double>(picture->width), static_cast<double>(picture->height)};
  }
  // With no usable picture size, the texture is taken to span the next power of two: a U maximum
  // of 200 and a V maximum of 100 give 256 by 128.
  return {powerOfTwoAtLeast(texturedRange.RangeUMax), powerOfTwoAtLeast(texturedRange.RangeVMax)};
}

TextureRenderStats renderTextureView(PixelImage& target, const AttributeRows& list,
                                     const PixelImage& texture, const TextureRenderOptions& options,
                                     WorkWatch* watch) {
  // The caller's size is corrected in place, because a negative one would turn into a huge count
  // in the cast below.
  if (target.width < 0) target.width = 0;
  if (target.height < 0) target.height = 0;
  target.pixels.assign(
      static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height), kBlack);

  std::optional<VRemapper> remap;
  if (options.source == UvSource::kConverted) {
    remap.emplace(options.sphere);
    // Without a remapper, vOf passes V through exactly as stored.
    if (remap->changesNothing()) remap.reset();
  }
  // A period that is no positive number would divide every lookup by it.
  UvPeriod period = options.period;
  // Written as a negated test so that NaN, which fails every comparison, is replaced too.
  if (!(period.u > 0.0 && std::isfinite(period.u))) period.u = 1.0;
  if (!(period.v > 0.0 && std::isfinite(period.v))) period.v = 1.0;
  const TextureSampler sampler(texture, options.bilinear, period);
  texview::StopCheck stop(watch);
  if (options.view == TextureViewKind::kUV) {
    return texview::renderUvLayout(target, list, sampler, period, remap, stop);
  }

  TextureRenderStats stats;
  const auto transform = ViewTransform::fit(list, options, target.width, target.height);
  // No view could be fitted, so the picture stays black. The primitives are still counted, because
  // render takes a count of zero to mean that nothing is selected.
  if (!transform) {
    forEachSelectedPrimitive(list, [&](const TZARK_Primitive& prim) {
      ++stats.primitives;
      if (!carriesUV(prim.Kind)) ++stats.untexturedPrimitives;
    });
    return stats;
  }

  Rasteriser rasteriser(target, sampler);
  std::vector<ScreenVertex> polygon;
  forEachSelectedPrimitive(list, [&](const TZARK_Primitive& prim) {
    // Reported before the early return below, so primitives too small to draw also count as
    // progress.
    stop.primitiveDone();
    ++stats.primitives;
    const bool textured = carriesUV(prim.Kind);
    if (!textured) ++stats.untexturedPrimitives;

    polygon.clear();
    for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next)
      polygon.push_back(transform->project(*v));
    if (polygon.size() < 3) return;

    // One shade for the whole face, from its normal by Newell's method so
    // that every triangle of the fan agrees.
    double nx = 0.0, ny = 0.0, nz = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const ScreenVertex& p = polygon[i];
      // The last vertex pairs with the first, closing the outline.
      const ScreenVertex& q = polygon[i + 1 == polygon.size() ? 0 : i + 1];
      // For a unit square facing the viewer at z = 0 the sums are nx = 0, ny = 0 and nz = 2, twice
      // its area, so facing is 1.
      nx += (p.y - q.y) * (p.z + q.z);
      ny += (p.z - q.z) * (p.x + q.x);
      nz += (p.x - q.x) * (p.y + q.y);
    }
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The absolute value lights front and back alike, whatever the winding. A face without a
    // usable normal gets full brightness instead of a division by zero.
    const double facing = length > 0.0 && std::isfinite(length) ? std::abs(nz) / length : 1.0;
    // A face turned 60 degrees away has facing 0.5 and shade 0.4 + 0.6 * 0.5 = 0.7; one seen
    // edge-on keeps 0.4.
    const double shade = kMinShade + (1.0 - kMinShade) * facing;

    const auto vOf = [&](const TZARK_Vertex& v) { return remap ? (*remap)(v.V) : v.V; };
    // A fan around the first vertex: a quad gives the corners 0, 1, 2 and then 0, 2, 3.
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) {
      const ScreenVertex* corners[3] = {&polygon[0], &polygon[k], &polygon[k + 1]};
      rasteriser.triangle(*corners[0], *corners[1], *corners[2], shade, textured, kUntexturedGrey,
                          [&](int corner, double& u, double& v) {
                            const TZARK_Vertex& model = *corners[corner]->vertex;
                            u = model.U;
                            v = vOf(model);
                          });
    }
  });
  return stats;
}

}  // namespace vemu::app
