#pragma once

// The pixels QPainter writes for tiny polygons, learned once per pattern and
// then written straight into the image.
//
// A dense shape's preview is hundreds of thousands of polygons a few pixels
// across, and QPainter's cost per call is far above that of the few pixels
// it writes. Without antialiasing, a polygon of integer points moved by whole
// pixels writes the same pixels moved by as much, so a polygon whose points
// lie in a small box is drawn once with QPainter on a scratch image and what
// it wrote there (pixel and colour) is kept under the points' offsets from
// the box's corner. Polygons of a known pattern then cost a table look-up
// and a few pixel writes. Anything outside that domain stays QPainter's.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/canvas.h"

namespace vemu::app {

// Sets `painter` up as the canvas draws its polygons: solid brush, solid
// 1-pixel pen, no antialiasing.
void setUpPolygonPainter(QPainter& painter, const QColor& brush, const QColor& pen);

class PolygonStamps {
 public:
  // Polygons of kMinPoints .. kMaxPoints points within a kBox x kBox box of
  // pixels are stamped; what they write may reach kMargin pixels beyond the
  // box, so a stamp covers a kRegion x kRegion square. Where the image's
  // border cuts the square, the stamp is learned with a border cutting it
  // alike.
  static constexpr std::size_t kMinPoints = 2;
  static constexpr std::size_t kMaxPoints = 4;
  static constexpr int kBox = 4;
  static constexpr int kMargin = 2;
  static constexpr int kRegion = kBox + 2 * kMargin;

  PolygonStamps();
  PolygonStamps(const PolygonStamps&) = delete;
  PolygonStamps& operator=(const PolygonStamps&) = delete;
  ~PolygonStamps();

  // The brush and pen the stamps are learned with; a change forgets every
  // stamp learned with the others.
  void setTools(const QColor& brush, const QColor& pen);

  // The pixels of an RGB32 image: `width` x `height`, rows `bytesPerLine`
  // apart.
  struct Pixels {
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int width = 0;
    int height = 0;
  };

  // Writes the polygon through points[0 .. count-1] into `pixels` exactly as
  // QPainter with the tools would, and returns true; returns false, writing
  // nothing, when the polygon is not one the stamps cover (too many points,
  // too large, or mostly beyond the border). A painter of the image may be
  // active: QPainter writes each polygon before its call returns.
  bool draw(const Point* points, std::size_t count, const Pixels& pixels);

 private:
  struct Stamp {
    // Bit 8 * row + column of the square: the pixels left in colours_[0]
    // and in colours_[1].
    std::uint64_t masks[2] = {0, 0};
    // Where offsets_ holds the stamp's pixels, and how many groups of four
    // entries they fill.
    std::uint32_t first = 0;
    std::uint32_t groups = 0;
  };

  // Open addressing over the keys of the squares the border cuts: a look-up
  // per polygon along the border, where a node-based map costs a cache miss.
  class CutTable {
   public:
    // The entry of `key`, made kUnknown if new; valid until the next call.
    std::uint32_t& operator[](std::size_t key);
    void clear();

   private:
    struct Slot {
      std::size_t key = kNoKey;
      std::uint32_t value = kUnknown;
    };
    static constexpr std::size_t kNoKey = ~std::size_t{0};
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  // Fills offsets_ with each stamp's pixels as offsets from its square's
  // corner in an image of rows `stride` pixels apart.
  void placeOffsets(qsizetype stride);

  // Draws the pattern on the scratch images with the square's corner at
  // `square` and returns 1 + the index of its new stamp, or kNotStamped.
  std::uint32_t learn(const Point* relative, std::size_t count, QPoint square);
  void forget();

  static constexpr std::uint32_t kUnknown = 0;
  static constexpr std::uint32_t kNotStamped = 0xFFFFFFFFu;

  QColor brush_;
  QColor pen_;
  // One entry per pattern: kUnknown, kNotStamped, or 1 + the stamp's index.
  std::vector<std::uint32_t> table_;
  // The same for squares the image's border cuts, by how it cuts them.
  CutTable cutTable_;
  std::vector<Stamp> stamps_;
  // The stamps' pixels, as offsets in an image of rows stride_ pixels apart
  // (0: not placed yet), each shifted left by one with the index of its
  // colour in the low bit; a stamp's entries fill whole groups of four, the
  // last pixel written again where they would not. A stamp is then written
  // by plain stores in one short loop, none waiting for the one before.
  std::vector<std::int32_t> offsets_;
  qsizetype stride_ = 0;
  // The two colours the stamps write, as they stand in the image; learned
  // from the first stamps.
  QRgb colours_[2] = {0, 0};
  int colourCount_ = 0;

  // The scratch images the patterns are learned on, one per background, and
  // their painters, kept active between patterns.
  QImage scratch_[2];
  QPainter scratchPainter_[2];
};

}  // namespace vemu::app
