#include "core/texture_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vemu::app {
namespace {

constexpr std::uint32_t kBlack = 0xff000000u;
constexpr std::uint32_t kUntexturedGrey = 0xffa0a0a0u;
constexpr std::uint32_t kOutline = 0xffffffffu;
constexpr std::uint32_t kPictureEdge = 0xffffb000u;  // amber: not a UV polygon's white
constexpr double kMinShade = 0.4;
// The share of the target's shorter side the selection (or the unit square)
// may take: the rest is the margin.
constexpr double kFitShare = 0.9;
constexpr double kPi = 3.14159265358979323846;

std::uint32_t scaleColour(std::uint32_t argb, double shade) {
  const auto channel = [&](int shift) {
    const double c = static_cast<double>((argb >> shift) & 0xffu) * shade + 0.5;
    return static_cast<std::uint32_t>(c > 255.0 ? 255.0 : c) << shift;
  };
  return 0xff000000u | channel(16) | channel(8) | channel(0);
}

// The fractional part in [0, 1): the texture repeats. Huge values, whose
// fraction is lost anyway, and NaN give 0.
double wrapUnit(double t) {
  const double f = t - std::floor(t);
  return f >= 0.0 && f < 1.0 ? f : 0.0;
}

int texelIndex(double wrapped, int size) {
  const int i = static_cast<int>(wrapped * size);
  return i < size ? i : size - 1;
}

// Texture lookup: U across from the left, V up from the bottom row, one
// picture every period of U and V.
class TextureSampler {
 public:
  TextureSampler(const PixelImage& texture, bool bilinear, const UvPeriod& period)
      : texture_(texture),
        bilinear_(bilinear),
        usable_(texture.width > 0 && texture.height > 0 &&
                texture.pixels.size() >= static_cast<std::size_t>(texture.width) *
                                             static_cast<std::size_t>(texture.height)),
        period_(period) {}

  std::uint32_t sample(double u, double v) const {
    return sampleUnit(u / period_.u, v / period_.v);
  }

  // The same at (u, v) given as shares of one period.
  std::uint32_t sampleUnit(double u, double v) const {
    if (!usable_) return 0xffffffffu;
    const int w = texture_.width;
    const int h = texture_.height;
    if (!bilinear_) {
      const int x = texelIndex(wrapUnit(u), w);
      const int yUp = texelIndex(wrapUnit(v), h);
      return at(x, h - 1 - yUp);
    }
    // Texel centres sit at half-texel offsets; neighbours wrap around.
    const double fx = wrapUnit(u) * w - 0.5;
    const double fy = wrapUnit(v) * h - 0.5;
    const double x0f = std::floor(fx);
    const double y0f = std::floor(fy);
    const double ax = fx - x0f;
    const double ay = fy - y0f;
    const int x0 = (static_cast<int>(x0f) + w) % w;
    const int x1 = (x0 + 1) % w;
    const int y0 = (static_cast<int>(y0f) + h) % h;
    const int y1 = (y0 + 1) % h;
    const std::uint32_t c00 = at(x0, h - 1 - y0), c10 = at(x1, h - 1 - y0);
    const std::uint32_t c01 = at(x0, h - 1 - y1), c11 = at(x1, h - 1 - y1);
    std::uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      const auto ch = [shift](std::uint32_t c) {
        return static_cast<double>((c >> shift) & 0xffu);
      };
      const double bottom = ch(c00) + (ch(c10) - ch(c00)) * ax;
      const double top = ch(c01) + (ch(c11) - ch(c01)) * ax;
      const double value = bottom + (top - bottom) * ay + 0.5;
      out |= static_cast<std::uint32_t>(value > 255.0 ? 255.0 : value) << shift;
    }
    return out;
  }

 private:
  std::uint32_t at(int x, int row) const {
    return texture_
        .pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(texture_.width) +
                static_cast<std::size_t>(x)];
  }

  const PixelImage& texture_;
  bool bilinear_;
  bool usable_;
  UvPeriod period_;
};

// A polygon vertex on screen: x right and y down in pixels (pixel i covers
// [i, i + 1)), z towards the viewer, with its model record for U and V.
struct ScreenVertex {
  double x = 0.0, y = 0.0, z = 0.0;
  const TZARK_Vertex* vertex = nullptr;
};

class Rasteriser {
 public:
  Rasteriser(PixelImage& target, const TextureSampler& sampler)
      : target_(target),
        width_(target.width),
        height_(target.height),
        sampler_(sampler),
        depth_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
               -std::numeric_limits<float>::infinity()) {}

  // Fills one triangle. `uvOf(i, u, v)` gives the texture coordinates of
  // corner i (0, 1, 2), asked only once some pixel of the triangle shows,
  // so hidden and subpixel triangles never pay for them. `textured` false
  // fills with `flat` instead.
  template <typename UvOf>
  void triangle(const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0, double shade,
                bool textured, std::uint32_t flat, UvOf&& uvOf) {
    double area = (b0.x - a.x) * (c0.y - a.y) - (b0.y - a.y) * (c0.x - a.x);
    if (!(area != 0.0) || !std::isfinite(area)) return;
    const bool flipped = area < 0.0;
    const ScreenVertex& b = flipped ? c0 : b0;
    const ScreenVertex& c = flipped ? b0 : c0;
    if (flipped) area = -area;

    // Pixel centres inside the triangle's box, clipped to the target first
    // so that a huge triangle costs no more than the target's pixels.
    const double minX = std::min({a.x, b.x, c.x}) - 0.5;
    const double maxX = std::max({a.x, b.x, c.x}) - 0.5;
    const double minY = std::min({a.y, b.y, c.y}) - 0.5;
    const double maxY = std::max({a.y, b.y, c.y}) - 0.5;
    if (maxX < 0.0 || maxY < 0.0 || minX > width_ - 1.0 || minY > height_ - 1.0) return;
    const int x0 = static_cast<int>(std::ceil(std::max(minX, 0.0)));
    const int x1 = static_cast<int>(std::floor(std::min(maxX, width_ - 1.0)));
    const int y0 = static_cast<int>(std::ceil(std::max(minY, 0.0)));
    const int y1 = static_cast<int>(std::floor(std::min(maxY, height_ - 1.0)));
    if (x0 > x1 || y0 > y1) return;

    struct Edge {
      double ax, ay, dx, dy;
      bool topLeft;
      double at(double px, double py) const { return dx * (py - ay) - dy * (px - ax); }
      bool inside(double e) const { return e > 0.0 || (e == 0.0 && topLeft); }
    };
    // Edge k lies opposite corner k; with y down and a positive area, a top
    // edge runs to the right and a left edge runs up.
    const auto makeEdge = [](const ScreenVertex& p, const ScreenVertex& q) {
      const double dx = q.x - p.x, dy = q.y - p.y;
      return Edge{p.x, p.y, dx, dy, (dy == 0.0 && dx > 0.0) || dy < 0.0};
    };
    const Edge e0 = makeEdge(b, c), e1 = makeEdge(c, a), e2 = makeEdge(a, b);
    const double invArea = 1.0 / area;

    bool uvReady = false;
    double ua = 0, va = 0, ub = 0, vb = 0, uc = 0, vc = 0;
    for (int y = y0; y <= y1; ++y) {
      const double py = y + 0.5;
      const double px0 = x0 + 0.5;
      double w0 = e0.at(px0, py), w1 = e1.at(px0, py), w2 = e2.at(px0, py);
      std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                      static_cast<std::size_t>(x0);
      for (int x = x0; x <= x1; ++x, ++i, w0 -= e0.dy, w1 -= e1.dy, w2 -= e2.dy) {
        if (!e0.inside(w0) || !e1.inside(w1) || !e2.inside(w2)) continue;
        const double l0 = w0 * invArea, l1 = w1 * invArea, l2 = w2 * invArea;
        const auto z = static_cast<float>(l0 * a.z + l1 * b.z + l2 * c.z);
        if (!(z > depth_[i])) continue;
        depth_[i] = z;
        if (!textured) {
          target_.pixels[i] = scaleColour(flat, shade);
          continue;
        }
        if (!uvReady) {
          uvOf(0, ua, va);
          uvOf(flipped ? 2 : 1, ub, vb);
          uvOf(flipped ? 1 : 2, uc, vc);
          uvReady = true;
        }
        const double u = l0 * ua + l1 * ub + l2 * uc;
        const double v = l0 * va + l1 * vb + l2 * vc;
        target_.pixels[i] = scaleColour(sampler_.sample(u, v), shade);
      }
    }
  }

 private:
  PixelImage& target_;
  int width_;
  int height_;
  const TextureSampler& sampler_;
  std::vector<float> depth_;
};

// The turn and the scale that take model coordinates onto the screen.
class ViewTransform {
 public:
  // Returns nothing when no selected vertex has finite coordinates.
  static std::optional<ViewTransform> fit(const AttributeRows& list, const AttributeRowIndex& index,
                                          const TextureRenderOptions& options, int width,
                                          int height) {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    forEachSelectedVertex(list, index, [&](const TZARK_Vertex& v) {
      if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z)) return;
      const double p[3] = {v.X, v.Y, v.Z};
      for (int k = 0; k < 3; ++k) {
        if (!any || p[k] < lo[k]) lo[k] = p[k];
        if (!any || p[k] > hi[k]) hi[k] = p[k];
      }
      any = true;
    });
    if (!any) return std::nullopt;

    ViewTransform t;
    // Quarters keep centre and half-extent finite for coordinates near the
    // double range's ends.
    double halfExtent[3];
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) {
      t.centreHalf_[k] = lo[k] * 0.25 + hi[k] * 0.25;
      halfExtent[k] = hi[k] * 0.25 - lo[k] * 0.25;
      largest = std::max(largest, halfExtent[k]);
    }
    // Normalised coordinates lie within [-1, 1]; a selection at one point
    // (or too small to divide by) stays at the centre.
    t.normalise_ = largest > 0.0 && std::isfinite(1.0 / largest) ? 1.0 / largest : 0.0;

    // The view's axes: across, up and towards the viewer, as model axes.
    switch (options.view) {
      case TextureViewKind::kXY:
        t.axis_[0] = 0, t.axis_[1] = 1, t.axis_[2] = 2, t.sign_ = 1.0;
        break;
      case TextureViewKind::kYZ:
        t.axis_[0] = 1, t.axis_[1] = 2, t.axis_[2] = 0, t.sign_ = 1.0;
        break;
      case TextureViewKind::kXZ:
      case TextureViewKind::kUV:
        t.axis_[0] = 0, t.axis_[1] = 2, t.axis_[2] = 1, t.sign_ = -1.0;
        break;
    }
    const double yaw = std::isfinite(options.yawDegrees) ? options.yawDegrees * kPi / 180.0 : 0.0;
    const double pitch =
        std::isfinite(options.pitchDegrees) ? options.pitchDegrees * kPi / 180.0 : 0.0;
    t.cosYaw_ = std::cos(yaw), t.sinYaw_ = std::sin(yaw);
    t.cosPitch_ = std::cos(pitch), t.sinPitch_ = std::sin(pitch);

    // The bounds' box as turned decides the scale, so a sphere stays round
    // and the selection fits whichever way it is turned.
    double reachAcross = 0.0, reachUp = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
      double n[3];
      for (int k = 0; k < 3; ++k)
        n[k] = ((corner >> k) & 1 ? 1.0 : -1.0) * halfExtent[k] * t.normalise_;
      double r, u, f;
      t.turn(n, r, u, f);
      reachAcross = std::max(reachAcross, std::abs(r));
      reachUp = std::max(reachUp, std::abs(u));
    }
    double zoom = std::isfinite(options.zoom) && options.zoom > 0.0 ? options.zoom : 1.0;
    zoom = std::clamp(zoom, 1e-6, 1e6);
    double scale = std::numeric_limits<double>::infinity();
    if (reachAcross > 0.0) scale = std::min(scale, kFitShare * width / (2.0 * reachAcross));
    if (reachUp > 0.0) scale = std::min(scale, kFitShare * height / (2.0 * reachUp));
    if (!std::isfinite(scale)) scale = 0.0;
    t.scale_ = scale * zoom;
    t.centreX_ = width / 2.0;
    t.centreY_ = height / 2.0;
    return t;
  }

  ScreenVertex project(const TZARK_Vertex& v) const {
    const double p[3] = {v.X, v.Y, v.Z};
    double n[3];
    for (int k = 0; k < 3; ++k) n[k] = (p[k] * 0.5 - centreHalf_[k]) * normalise_;
    double r, u, f;
    turn(n, r, u, f);
    return {centreX_ + r * scale_, centreY_ - u * scale_, f * scale_, &v};
  }

 private:
  // Model (normalised, centred) coordinates to across, up and towards the
  // viewer, turned by yaw about the up axis, then by pitch about the across
  // axis: a positive yaw moves the near side to the right, a positive pitch
  // brings the top towards the viewer.
  void turn(const double n[3], double& r, double& u, double& f) const {
    const double r0 = n[axis_[0]];
    const double u0 = n[axis_[1]];
    const double f0 = n[axis_[2]] * sign_;
    r = r0 * cosYaw_ + f0 * sinYaw_;
    const double f1 = f0 * cosYaw_ - r0 * sinYaw_;
    u = u0 * cosPitch_ - f1 * sinPitch_;
    f = u0 * sinPitch_ + f1 * cosPitch_;
  }

  double centreHalf_[3] = {0, 0, 0};
  double normalise_ = 0.0;
  int axis_[3] = {0, 2, 1};
  double sign_ = -1.0;
  double cosYaw_ = 1.0, sinYaw_ = 0.0, cosPitch_ = 1.0, sinPitch_ = 0.0;
  double scale_ = 0.0;
  double centreX_ = 0.0, centreY_ = 0.0;
};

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

TextureRenderStats renderUvLayout(PixelImage& target, const AttributeRows& list,
                                  const AttributeRowIndex& index, const TextureSampler& sampler,
                                  const UvPeriod& period, const std::optional<VRemapper>& remap) {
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
  forEachSelectedPrimitive(list, index, [&](const TZARK_Primitive& prim) {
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

// The smallest power of two not below `largest`, at least 1.
double powerOfTwoAtLeast(double largest) {
  double size = 1.0;
  // Doubles reach 2^1023; beyond that the period stays there.
  while (size < largest && size < 0x1p1023) size *= 2.0;
  return size;
}

}  // namespace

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
  return {powerOfTwoAtLeast(texturedRange.RangeUMax), powerOfTwoAtLeast(texturedRange.RangeVMax)};
}

TextureRenderStats renderTextureView(PixelImage& target, const AttributeRows& list,
                                     const AttributeRowIndex& index, const PixelImage& texture,
                                     const TextureRenderOptions& options) {
  if (target.width < 0) target.width = 0;
  if (target.height < 0) target.height = 0;
  target.pixels.assign(
      static_cast<std::size_t>(target.width) * static_cast<std::size_t>(target.height), kBlack);

  std::optional<VRemapper> remap;
  if (options.source == UvSource::kConverted) {
    remap.emplace(options.sphere);
    if (remap->changesNothing()) remap.reset();
  }
  // A period that is no positive number would divide every lookup by it.
  UvPeriod period = options.period;
  if (!(period.u > 0.0 && std::isfinite(period.u))) period.u = 1.0;
  if (!(period.v > 0.0 && std::isfinite(period.v))) period.v = 1.0;
  const TextureSampler sampler(texture, options.bilinear, period);
  if (options.view == TextureViewKind::kUV) {
    return renderUvLayout(target, list, index, sampler, period, remap);
  }

  TextureRenderStats stats;
  const auto transform = ViewTransform::fit(list, index, options, target.width, target.height);
  if (!transform) {
    forEachSelectedPrimitive(list, index, [&](const TZARK_Primitive& prim) {
      ++stats.primitives;
      if (!carriesUV(prim.Kind)) ++stats.untexturedPrimitives;
    });
    return stats;
  }

  Rasteriser rasteriser(target, sampler);
  std::vector<ScreenVertex> polygon;
  forEachSelectedPrimitive(list, index, [&](const TZARK_Primitive& prim) {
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
      const ScreenVertex& q = polygon[i + 1 == polygon.size() ? 0 : i + 1];
      nx += (p.y - q.y) * (p.z + q.z);
      ny += (p.z - q.z) * (p.x + q.x);
      nz += (p.x - q.x) * (p.y + q.y);
    }
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    const double facing = length > 0.0 && std::isfinite(length) ? std::abs(nz) / length : 1.0;
    const double shade = kMinShade + (1.0 - kMinShade) * facing;

    const auto vOf = [&](const TZARK_Vertex& v) { return remap ? (*remap)(v.V) : v.V; };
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
