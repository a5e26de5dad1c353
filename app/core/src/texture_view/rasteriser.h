#pragma once

// The depth-buffer rasteriser of the texture check's 3-D views: triangles
// filled with the texture, shaded, nearest in front.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/texture_view.h"
#include "texture_view/sampler.h"

namespace vemu::app::texview {

inline std::uint32_t scaleColour(std::uint32_t argb, double shade) {
  const auto channel = [&](int shift) {
    const double c = static_cast<double>((argb >> shift) & 0xffu) * shade + 0.5;
    return static_cast<std::uint32_t>(c > 255.0 ? 255.0 : c) << shift;
  };
  return 0xff000000u | channel(16) | channel(8) | channel(0);
}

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

}  // namespace vemu::app::texview
