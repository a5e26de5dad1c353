#include "qimage_canvas.h"

#include <QPen>
#include <QPoint>
#include <array>
#include <vector>

namespace vemu::app {

QColor toQColor(Color color) { return QColor(redOf(color), greenOf(color), blueOf(color)); }

QImageCanvas::QImageCanvas(int width, int height)
    : image_(width, height, QImage::Format_RGB32), brush_(Qt::black), pen_(Qt::black) {
  image_.fill(Qt::black);
}

QImageCanvas::~QImageCanvas() {
  if (painter_.isActive()) painter_.end();
}

const QImage& QImageCanvas::image() const {
  if (painter_.isActive()) painter_.end();
  return image_;
}

void QImageCanvas::fill(Color color) {
  if (painter_.isActive()) painter_.end();
  image_.fill(toQColor(color));
}

void QImageCanvas::beginPainting() {
  if (!painter_.isActive()) {
    painter_.begin(&image_);
    toolsChanged_ = true;  // a new painting starts with the default tools
  }
  if (toolsChanged_) {
    setUpPolygonPainter(painter_, brush_, pen_);
    stamps_.setTools(brush_, pen_);
    toolsChanged_ = false;
  }
}

void QImageCanvas::drawWithPainter(const Point* points, std::size_t count) {
  // The previews hand out at most kMaxPolygonPoints points: no allocation
  // per polygon for them.
  std::array<QPoint, kMaxPolygonPoints> small;
  std::vector<QPoint> large;
  QPoint* qpoints = small.data();
  if (count > small.size()) {
    large.resize(count);
    qpoints = large.data();
  }
  for (std::size_t i = 0; i < count; ++i) qpoints[i] = QPoint(points[i].X, points[i].Y);
  painter_.drawPolygon(qpoints, static_cast<int>(count), Qt::OddEvenFill);
}

void QImageCanvas::polygon(const Point* points, std::size_t count) {
  if (count < 2 || points == nullptr) return;
  const auto n = static_cast<std::uint32_t>(count);
  if (n != count) {
    // Too many points for a batch's count: no stamp could cover it anyway.
    beginPainting();
    drawWithPainter(points, count);
    return;
  }
  polygons(points, &n, 1);
}

void QImageCanvas::polygons(const Point* points, const std::uint32_t* counts,
                            std::size_t polygonCount) {
  beginPainting();
  // The painter is active, so the image is its own (not shared) and writing
  // through its bits reaches what the painter draws on.
  const PolygonStamps::Pixels pixels{image_.bits(), image_.bytesPerLine(), image_.width(),
                                     image_.height()};
  for (std::size_t i = 0; i < polygonCount; ++i) {
    const std::size_t count = counts[i];
    if (count >= 2 && !stamps_.draw(points, count, pixels)) drawWithPainter(points, count);
    points += count;
  }
}

QPoint previewOrigin(TViewKind kind) {
  switch (kind) {
    case vkXY:
      return {8, 8};
    case vkXZ:
      return {8, 272};
    case vkYZ:
      return {272, 272};
  }
  return {8, 8};
}

QImage layOutPreviews(const QImage& xy, const QImage& xz, const QImage& yz) {
  QImage sheet(kWindowClientWidth, kWindowClientHeight, QImage::Format_RGB32);
  sheet.fill(Qt::black);
  QPainter painter(&sheet);
  painter.drawImage(previewOrigin(vkXY), xy);
  painter.drawImage(previewOrigin(vkXZ), xz);
  painter.drawImage(previewOrigin(vkYZ), yz);
  return sheet;
}

}  // namespace vemu::app
