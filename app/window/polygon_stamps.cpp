/*
 * Draws very small polygons by replaying remembered pixels instead of running QPainter each time.
 * draw() turns a polygon's shape into a table key; on the first meeting learn() paints it on two
 * scratch images and records the written pixels as bit masks, one for each colour. Later polygons
 * of the same shape are copied straight into the target's memory. The table, the stamps and the
 * two colours belong to the current brush and pen, so a change of tools discards them together.
 */
#include "polygon_stamps.h"

#include <QPen>
#include <QPoint>
#include <algorithm>
#include <array>
#include <bit>

namespace vemu::app {

void setUpPolygonPainter(QPainter& painter, const QColor& brush, const QColor& pen) {
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen outline(pen);
  outline.setWidth(1);
  outline.setStyle(Qt::SolidLine);
  painter.setPen(outline);
  painter.setBrush(QBrush(brush, Qt::SolidPattern));
}

namespace {

// Each point of a pattern is 4 bits (column and row in the box), so a
// pattern of n points has 16^n keys; the table holds those of 2, 3 and 4
// points one after the other.
static_assert(PolygonStamps::kBox == 4 && PolygonStamps::kMaxPoints == 4);
// Indexed by the number of points: 2-point keys start at 0, 3-point keys at 256 and 4-point keys
// at 4352.
constexpr std::size_t kKeysBefore[] = {0, 0, 0, 256, 256 + 4096};
constexpr std::size_t kTableSize = 256 + 4096 + 65536;
static_assert(PolygonStamps::kRegion == 8, "a stamp's square is one bit per pixel of 64");

// The scratch image: the box's corner at kScratchOrigin, with room beyond the
// square to notice a polygon that writes outside it.
constexpr int kScratchSize = 16;
constexpr int kScratchOrigin = 6;
// Image coordinate of the stamp square's first row and column. It lies kMargin before the box,
// just as draw() places the square kMargin before the polygon's smallest coordinates.
constexpr int kSquareOrigin = kScratchOrigin - PolygonStamps::kMargin;

// The cast holds only for the 32-bit format the scratch images are created with.
QRgb* rowOf(QImage& image, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); }

}  // namespace

// The painters stay open on their images for the object's whole life, which spares a begin and end
// for each learned shape.
PolygonStamps::PolygonStamps() : table_(kTableSize, kUnknown) {
  for (int s = 0; s < 2; ++s) {
    scratch_[s] = QImage(kScratchSize, kScratchSize, QImage::Format_RGB32);
    scratchPainter_[s].begin(&scratch_[s]);
    setUpPolygonPainter(scratchPainter_[s], brush_, pen_);
  }
}

PolygonStamps::~PolygonStamps() {
  // A painter must let go of its image before the image is destroyed; ending them here makes that
  // independent of the order of the members.
  for (QPainter& painter : scratchPainter_) painter.end();
}

void PolygonStamps::setTools(const QColor& brush, const QColor& pen) {
  // Setting the same tools again keeps everything learned so far.
  if (brush == brush_ && pen == pen_) return;
  brush_ = brush;
  pen_ = pen;
  for (QPainter& painter : scratchPainter_) setUpPolygonPainter(painter, brush_, pen_);
  forget();
}

// Table entries are positions in stamps_, so both must be emptied together; an entry left behind
// would point past the end.
void PolygonStamps::forget() {
  std::fill(table_.begin(), table_.end(), kUnknown);
  stamps_.clear();
  colourCount_ = 0;
}

// Returns the new stamp's position plus one, or kNotStamped when the result cannot be replayed
// from two masks. A refusal leaves stamps_ and the shared colours unchanged.
std::uint32_t PolygonStamps::learn(const Point* relative, std::size_t count) {
  // Two backgrounds, neither of the tools' colours: a pixel counts as
  // written when it differs from its background, and it must then hold the
  // same value on both, so nothing the stamp writes depends on what was there.
  const QRgb brush = brush_.rgb();
  const QRgb pen = pen_.rgb();
  std::array<QRgb, 2> backgrounds{};
  std::size_t found = 0;
  for (const QRgb candidate : {qRgb(18, 52, 86), qRgb(101, 67, 33), qRgb(171, 205, 239)}) {
    if (found < backgrounds.size() && candidate != brush && candidate != pen) {
      backgrounds[found++] = candidate;
    }
  }

  std::array<QPoint, kMaxPoints> at;
  for (std::size_t i = 0; i < count; ++i) {
    at[i] = QPoint(kScratchOrigin + relative[i].X, kScratchOrigin + relative[i].Y);
  }
  for (std::size_t s = 0; s < 2; ++s) {
    // Each image still holds the last learned polygon, so it is wiped completely first.
    for (int y = 0; y < kScratchSize; ++y) {
      std::fill_n(rowOf(scratch_[s], y), kScratchSize, backgrounds[s]);
    }
    scratchPainter_[s].drawPolygon(at.data(), static_cast<int>(count), Qt::OddEvenFill);
  }

  Stamp stamp;
  // Work on copies, stored back only once the whole image has passed.
  QRgb colours[2] = {colours_[0], colours_[1]};
  int colourCount = colourCount_;
  for (int y = 0; y < kScratchSize; ++y) {
    const QRgb* first = rowOf(scratch_[0], y);
    const QRgb* second = rowOf(scratch_[1], y);
    for (int x = 0; x < kScratchSize; ++x) {
      const bool written = first[x] != backgrounds[0];
      if (written != (second[x] != backgrounds[1])) return kNotStamped;
      if (!written) continue;
      if (first[x] != second[x]) return kNotStamped;
      const int column = x - kSquareOrigin;
      const int row = y - kSquareOrigin;
      // A pixel outside the 8 by 8 square has no bit in the mask.
      if (column < 0 || column >= kRegion || row < 0 || row >= kRegion) return kNotStamped;
      // The colours are shared by all stamps, so a colour met before reuses its slot; a third one
      // refuses the stamp.
      int c = 0;
      while (c < colourCount && colours[c] != first[x]) ++c;
      if (c == colourCount) {
        if (colourCount == 2) return kNotStamped;
        colours[colourCount++] = first[x];
      }
      // Column 3 of row 2 becomes bit 2 * 8 + 3 = 19; draw() gets them back as 19 / 8 = 2 and 19 %
      // 8 = 3.
      stamp.masks[c] |= std::uint64_t{1} << (row * kRegion + column);
    }
  }
  colours_[0] = colours[0];
  colours_[1] = colours[1];
  colourCount_ = colourCount;
  stamps_.push_back(stamp);
  return static_cast<std::uint32_t>(stamps_.size());
}

// Returns false before any pixel is written, so the caller can still draw the polygon another way.
bool PolygonStamps::draw(const Point* points, std::size_t count, const Pixels& pixels) {
  if (count < kMinPoints || count > kMaxPoints) return false;
  // 64-bit values keep the differences below from overflowing for coordinates far apart.
  std::int64_t minX = points[0].X, maxX = minX, minY = points[0].Y, maxY = minY;
  for (std::size_t i = 1; i < count; ++i) {
    minX = std::min<std::int64_t>(minX, points[i].X);
    maxX = std::max<std::int64_t>(maxX, points[i].X);
    minY = std::min<std::int64_t>(minY, points[i].Y);
    maxY = std::max<std::int64_t>(maxY, points[i].Y);
  }
  // With a side of at most 3, each relative coordinate fits in 2 bits of the key.
  if (maxX - minX >= kBox || maxY - minY >= kBox) return false;
  const std::int64_t left = minX - kMargin;
  const std::int64_t top = minY - kMargin;
  // The whole square must lie inside the picture, even if the polygon alone would fit, because the
  // copy loop does not clip.
  if (left < 0 || top < 0 || left + kRegion > pixels.width || top + kRegion > pixels.height) {
    return false;
  }

  std::array<Point, kMaxPoints> relative;
  std::size_t key = 0;
  for (std::size_t i = 0; i < count; ++i) {
    relative[i] = {static_cast<std::int32_t>(points[i].X - minX),
                   static_cast<std::int32_t>(points[i].Y - minY)};
    // Points (10,20), (12,21), (11,23) become (0,0), (2,1), (1,3), thus 0, 9 and 7, and the key
    // 0x097 = 151, at table index 256 + 151 = 407. The order of points counts: the same shape
    // started elsewhere has its own key.
    key = key << 4 | static_cast<std::size_t>(relative[i].X << 2 | relative[i].Y);
  }
  std::uint32_t& entry = table_[kKeysBefore[count] + key];
  // The reference stays valid because learn() grows stamps_, not table_. A refusal is stored too,
  // so it is worked out only once.
  if (entry == kUnknown) entry = learn(relative.data(), count);
  if (entry == kNotStamped) return false;

  const Stamp& stamp = stamps_[entry - 1];
  uchar* const corner = pixels.bits + top * pixels.bytesPerLine + left * qsizetype{sizeof(QRgb)};
  for (int c = 0; c < 2; ++c) {
    // Clearing the lowest set bit each time visits only the written pixels: 0b1010 gives bit 1,
    // then bit 3.
    for (std::uint64_t mask = stamp.masks[c]; mask != 0; mask &= mask - 1) {
      const int bit = std::countr_zero(mask);
      reinterpret_cast<QRgb*>(corner + (bit / kRegion) * pixels.bytesPerLine)[bit % kRegion] =
          colours_[c];
    }
  }
  return true;
}

}  // namespace vemu::app
