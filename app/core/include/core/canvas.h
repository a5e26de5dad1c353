#pragma once

// The drawing surface the previews paint on: an off-screen bitmap with a
// brush and a pen. The command logic only decides what to draw; the pixels
// are the toolkit's (the window implements this on a QImage), so tests can
// record the calls instead.

#include <cstddef>
#include <cstdint>

namespace vemu::app {

// A colour as 0x00BBGGRR: red in the lowest byte.
using Color = std::uint32_t;

inline constexpr Color clBlack = 0x000000;  // background
inline constexpr Color clGreen = 0x008000;  // polygon fill: red 0, green 128, blue 0
inline constexpr Color clLime = 0x00FF00;   // polygon outline: red 0, green 255, blue 0

constexpr int redOf(Color c) noexcept { return static_cast<int>(c & 0xFFu); }
constexpr int greenOf(Color c) noexcept { return static_cast<int>((c >> 8) & 0xFFu); }
constexpr int blueOf(Color c) noexcept { return static_cast<int>((c >> 16) & 0xFFu); }

// A pixel position: column X from the left, row Y from the top. Either may
// lie outside the bitmap; drawing clips.
struct Point {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Size of the bitmap in pixels.
  virtual int width() const = 0;
  virtual int height() const = 0;

  // Every pixel of the bitmap takes `color`.
  virtual void fill(Color color) = 0;

  // The brush that fills polygons: solid, of `color`. Kept until set again.
  virtual void setBrushColor(Color color) = 0;

  // The pen that outlines polygons: solid, 1 pixel wide, plain copy of
  // `color`. Kept until set again.
  virtual void setPenColor(Color color) = 0;

  // Draws the closed polygon through points[0 .. count-1]: the interior
  // filled with the brush by the even-odd (alternate) rule, then the outline
  // with the pen, the last point joined back to the first; all clipped to the
  // bitmap, without antialiasing. count 0 or 1 draws nothing; count 2 draws a
  // line segment. `points` may be null when count is 0.
  virtual void polygon(const Point* points, std::size_t count) = 0;

  // Draws `polygonCount` polygons one after the other, exactly as polygon()
  // would for each in turn: polygon i has counts[i] points, which follow
  // those of polygon i-1 in `points`. A preview hands its hundreds of
  // thousands of small polygons over in batches, so a canvas can spare the
  // cost of one call each.
  virtual void polygons(const Point* points, const std::uint32_t* counts,
                        std::size_t polygonCount) {
    for (std::size_t i = 0; i < polygonCount; ++i) {
      polygon(points, counts[i]);
      points += counts[i];
    }
  }
};

}  // namespace vemu::app
