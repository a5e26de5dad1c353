#pragma once

// The texture lookup of the texture check's pictures.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/texture_view.h"

namespace vemu::app::texview {

// The fractional part in [0, 1): the texture repeats. Huge values, whose
// fraction is lost anyway, and NaN give 0.
inline double wrapUnit(double t) {
  const double f = t - std::floor(t);
  return f >= 0.0 && f < 1.0 ? f : 0.0;
}

inline int texelIndex(double wrapped, int size) {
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

}  // namespace vemu::app::texview
