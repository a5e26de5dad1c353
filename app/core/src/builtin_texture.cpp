#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "core/texture_view.h"

namespace vemu::app {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 512;
constexpr int kGridDegrees = 15;
constexpr int kBandDegrees = 30;
constexpr int kGlyphScale = 3;

// Six latitude bands, south to north: neighbours differ in hue and
// brightness, so a band squeezed at a pole stays distinguishable.
constexpr std::array<std::uint32_t, 6> kBandColours = {
    0x2e5cb8u,  // -90 .. -60
    0x2fa3a3u,  // -60 .. -30
    0x4caf50u,  // -30 .. 0
    0xd4c23au,  //   0 .. 30
    0xe0782cu,  //  30 .. 60
    0xc43c64u,  //  60 .. 90
};

// 5 x 7 glyphs, one row a byte, the leftmost column in bit 4.
struct Glyph {
  char c;
  std::array<std::uint8_t, 7> rows;
};
constexpr std::array<Glyph, 12> kGlyphs = {{
    {'0', {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e}},
    {'1', {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e}},
    {'2', {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f}},
    {'3', {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e}},
    {'4', {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02}},
    {'5', {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e}},
    {'6', {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e}},
    {'7', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e}},
    {'9', {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c}},
    {'+', {0x00, 0x04, 0x04, 0x1f, 0x04, 0x04, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00}},
}};

std::uint32_t shadeRgb(std::uint32_t rgb, int percent) {
  std::uint32_t out = 0xff000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const auto c = static_cast<int>((rgb >> shift) & 0xffu) * percent / 100;
    out |= static_cast<std::uint32_t>(c > 255 ? 255 : c) << shift;
  }
  return out;
}

void fillRect(PixelImage& image, int x0, int y0, int w, int h, std::uint32_t argb) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      // Labels may straddle the left and right edges: U wraps.
      const int wx = (x % kWidth + kWidth) % kWidth;
      if (y < 0 || y >= kHeight) continue;
      image.pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(wx)] = argb;
    }
  }
}

// Draws `text` centred on (cx, cy): white glyphs on a dark plate.
void drawLabel(PixelImage& image, int cx, int cy, const std::string& text) {
  constexpr int kAdvance = 6 * kGlyphScale;
  const int width = static_cast<int>(text.size()) * kAdvance - kGlyphScale;
  const int height = 7 * kGlyphScale;
  const int left = cx - width / 2;
  const int top = cy - height / 2;
  fillRect(image, left - 4, top - 4, width + 8, height + 8, 0xff181818u);
  for (std::size_t i = 0; i < text.size(); ++i) {
    for (const Glyph& glyph : kGlyphs) {
      if (glyph.c != text[i]) continue;
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
          if (((glyph.rows[static_cast<std::size_t>(row)] >> (4 - col)) & 1) == 0) continue;
          fillRect(image, left + static_cast<int>(i) * kAdvance + col * kGlyphScale,
                   top + row * kGlyphScale, kGlyphScale, kGlyphScale, 0xffffffffu);
        }
      }
    }
  }
}

}  // namespace

PixelImage builtinTexture() {
  PixelImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const double latitude = 90.0 - (y + 0.5) * 180.0 / kHeight;
    const int band = std::min(5, static_cast<int>((latitude + 90.0) / kBandDegrees));
    const int latCell = static_cast<int>((latitude + 90.0) / kGridDegrees);
    for (int x = 0; x < kWidth; ++x) {
      const double longitude = (x + 0.5) * 360.0 / kWidth;
      const int lonCell = static_cast<int>(longitude / kGridDegrees);
      const int percent = (latCell + lonCell) % 2 == 0 ? 100 : 78;
      image.pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] =
          shadeRgb(kBandColours[static_cast<std::size_t>(band)], percent);
    }
  }
  // Grid lines every 15 degrees; the equator and the band edges twice as thick.
  for (int lat = -90 + kGridDegrees; lat < 90; lat += kGridDegrees) {
    const int y = static_cast<int>((90 - lat) * kHeight / 180);
    const int thickness = lat % kBandDegrees == 0 ? 4 : 2;
    fillRect(image, 0, y - thickness / 2, kWidth, thickness, 0xff202020u);
  }
  for (int lon = 0; lon < 360; lon += kGridDegrees) {
    const int x = lon * kWidth / 360;
    fillRect(image, x - 1, 0, 2, kHeight, 0xff202020u);
  }
  // Each band's middle latitude, every 90 degrees of longitude, on a
  // meridian half-way between two labelled ones in the next band, so the
  // labels of neighbouring bands do not line up into one column.
  for (int band = 0; band < 6; ++band) {
    const int lat = -90 + band * kBandDegrees + kBandDegrees / 2;
    const std::string text = (lat > 0 ? "+" : "-") + std::to_string(std::abs(lat));
    const int y = (90 - lat) * kHeight / 180;
    for (int lon = (band % 2) * 45 + 22; lon < 360; lon += 90) {
      drawLabel(image, lon * kWidth / 360, y, text);
    }
  }
  return image;
}

}  // namespace vemu::app
