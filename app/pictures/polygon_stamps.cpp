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
constexpr std::size_t kKeysBefore[] = {0, 0, 0, 256, 256 + 4096};
constexpr std::size_t kTableSize = 256 + 4096 + 65536;
static_assert(PolygonStamps::kRegion == 8, "a stamp's square is one bit per pixel of 64");

// The scratch image: room around the square to notice a polygon that writes
// outside it; where the image's border cuts the square, the scratch's border
// cuts it as much.
constexpr int kScratchSize = 2 * PolygonStamps::kRegion;
constexpr int kSquareOrigin = (kScratchSize - PolygonStamps::kRegion) / 2;

// Where a square `start` .. `start` + kRegion of an image `size` long starts
// on the scratch, so that both borders cut it alike; and the number of the
// case (0: not cut, 1 .. 7 cut before, 8 .. 14 cut after), or -1 when the
// stamps do not cover it.
struct Cut {
  int scratchStart = kSquareOrigin;
  int number = 0;
};

Cut cutOf(std::int64_t start, int size) {
  constexpr int kRegion = PolygonStamps::kRegion;
  if (start >= 0 && start + kRegion <= size) return {};
  // The far border must lie beyond the square on the scratch too.
  if (size < kScratchSize) return {0, -1};
  if (start < 0 && start > -kRegion) {
    const int before = static_cast<int>(-start);
    return {-before, before};
  }
  const std::int64_t after = start + kRegion - size;
  if (start >= 0 && after < kRegion) {
    return {kScratchSize - kRegion + static_cast<int>(after),
            kRegion - 1 + static_cast<int>(after)};
  }
  return {0, -1};
}
constexpr int kCutCases = 2 * PolygonStamps::kRegion - 1;

QRgb* rowOf(QImage& image, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)); }

}  // namespace

PolygonStamps::PolygonStamps() : table_(kTableSize, kUnknown) {
  for (int s = 0; s < 2; ++s) {
    scratch_[s] = QImage(kScratchSize, kScratchSize, QImage::Format_RGB32);
    scratchPainter_[s].begin(&scratch_[s]);
    setUpPolygonPainter(scratchPainter_[s], brush_, pen_);
  }
}

PolygonStamps::~PolygonStamps() {
  for (QPainter& painter : scratchPainter_) painter.end();
}

void PolygonStamps::setTools(const QColor& brush, const QColor& pen) {
  if (brush == brush_ && pen == pen_) return;
  brush_ = brush;
  pen_ = pen;
  for (QPainter& painter : scratchPainter_) setUpPolygonPainter(painter, brush_, pen_);
  forget();
}

void PolygonStamps::forget() {
  std::fill(table_.begin(), table_.end(), kUnknown);
  cutTable_.clear();
  stamps_.clear();
  offsets_.clear();
  colourCount_ = 0;
}

std::uint32_t& PolygonStamps::CutTable::operator[](std::size_t key) {
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<Slot> old(std::max<std::size_t>(64, 2 * slots_.size()));
    old.swap(slots_);
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.key != kNoKey) (*this)[slot.key] = slot.value;
    }
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = (key * 0x9E3779B97F4A7C15u) >> 20 & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.key == key) return slot.value;
    if (slot.key == kNoKey) {
      slot.key = key;
      ++used_;
      return slot.value;
    }
  }
}

void PolygonStamps::CutTable::clear() {
  slots_.clear();
  used_ = 0;
}

namespace {

constexpr std::size_t kGroup = 4;

// Appends the entries of a stamp with `masks` and returns their groups.
std::uint32_t appendOffsets(const std::uint64_t (&masks)[2], qsizetype stride,
                            std::vector<std::int32_t>& to) {
  constexpr int kRegion = PolygonStamps::kRegion;
  const std::size_t start = to.size();
  for (int c = 0; c < 2; ++c) {
    for (std::uint64_t mask = masks[c]; mask != 0; mask &= mask - 1) {
      const int bit = std::countr_zero(mask);
      const auto offset = static_cast<std::int32_t>(bit / kRegion * stride + bit % kRegion);
      to.push_back(offset * 2 + c);
    }
  }
  if (to.size() == start) return 0;
  while ((to.size() - start) % kGroup != 0) to.push_back(to.back());
  return static_cast<std::uint32_t>((to.size() - start) / kGroup);
}

}  // namespace

void PolygonStamps::placeOffsets(qsizetype stride) {
  stride_ = stride;
  offsets_.clear();
  for (Stamp& stamp : stamps_) {
    stamp.first = static_cast<std::uint32_t>(offsets_.size());
    stamp.groups = appendOffsets(stamp.masks, stride, offsets_);
  }
}

std::uint32_t PolygonStamps::learn(const Point* relative, std::size_t count, QPoint square) {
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
    at[i] = QPoint(square.x() + kMargin + relative[i].X, square.y() + kMargin + relative[i].Y);
  }
  for (std::size_t s = 0; s < 2; ++s) {
    for (int y = 0; y < kScratchSize; ++y) {
      std::fill_n(rowOf(scratch_[s], y), kScratchSize, backgrounds[s]);
    }
    scratchPainter_[s].drawPolygon(at.data(), static_cast<int>(count), Qt::OddEvenFill);
  }

  Stamp stamp;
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
      const int column = x - square.x();
      const int row = y - square.y();
      if (column < 0 || column >= kRegion || row < 0 || row >= kRegion) return kNotStamped;
      int c = 0;
      while (c < colourCount && colours[c] != first[x]) ++c;
      if (c == colourCount) {
        if (colourCount == 2) return kNotStamped;
        colours[colourCount++] = first[x];
      }
      stamp.masks[c] |= std::uint64_t{1} << (row * kRegion + column);
    }
  }
  colours_[0] = colours[0];
  colours_[1] = colours[1];
  colourCount_ = colourCount;
  stamp.first = static_cast<std::uint32_t>(offsets_.size());
  if (stride_ != 0) stamp.groups = appendOffsets(stamp.masks, stride_, offsets_);
  stamps_.push_back(stamp);
  return static_cast<std::uint32_t>(stamps_.size());
}

bool PolygonStamps::draw(const Point* points, std::size_t count, const Pixels& pixels) {
  if (count < kMinPoints || count > kMaxPoints) return false;
  std::int64_t minX = points[0].X, maxX = minX, minY = points[0].Y, maxY = minY;
  for (std::size_t i = 1; i < count; ++i) {
    minX = std::min<std::int64_t>(minX, points[i].X);
    maxX = std::max<std::int64_t>(maxX, points[i].X);
    minY = std::min<std::int64_t>(minY, points[i].Y);
    maxY = std::max<std::int64_t>(maxY, points[i].Y);
  }
  if (maxX - minX >= kBox || maxY - minY >= kBox) return false;
  const std::int64_t left = minX - kMargin;
  const std::int64_t top = minY - kMargin;
  const Cut across = cutOf(left, pixels.width);
  const Cut down = cutOf(top, pixels.height);
  if (across.number < 0 || down.number < 0) return false;

  std::array<Point, kMaxPoints> relative;
  std::size_t key = 0;
  for (std::size_t i = 0; i < count; ++i) {
    relative[i] = {static_cast<std::int32_t>(points[i].X - minX),
                   static_cast<std::int32_t>(points[i].Y - minY)};
    key = key << 4 | static_cast<std::size_t>(relative[i].X << 2 | relative[i].Y);
  }
  const std::size_t pattern = kKeysBefore[count] + key;
  std::uint32_t* entry = nullptr;
  if (across.number == 0 && down.number == 0) {
    entry = &table_[pattern];
  } else {
    const std::size_t cut =
        static_cast<std::size_t>(across.number) * static_cast<std::size_t>(kCutCases) +
        static_cast<std::size_t>(down.number);
    entry = &cutTable_[cut * kTableSize + pattern];
  }
  if (*entry == kUnknown) {
    *entry = learn(relative.data(), count, QPoint(across.scratchStart, down.scratchStart));
  }
  if (*entry == kNotStamped) return false;

  // The stamp holds no pixel the image's border cuts away, since the
  // scratch's cut it alike: every offset from the square's corner lands in
  // the image, though the corner itself may not.
  const qsizetype stride = pixels.bytesPerLine / static_cast<qsizetype>(sizeof(QRgb));
  if (stride != stride_) placeOffsets(stride);
  const Stamp& stamp = stamps_[*entry - 1];
  QRgb* const image = reinterpret_cast<QRgb*>(pixels.bits);
  const std::int64_t corner = top * stride + left;
  const std::int32_t* at = offsets_.data() + stamp.first;
  for (const std::int32_t* end = at + kGroup * stamp.groups; at != end; at += kGroup) {
    for (std::size_t k = 0; k < kGroup; ++k) image[corner + (at[k] >> 1)] = colours_[at[k] & 1];
  }
  return true;
}

}  // namespace vemu::app
