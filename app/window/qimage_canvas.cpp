/*
 * Paints polygons into a QImage and joins three such images into one sheet. The painter is opened
 * by the first polygon and closed by whatever needs the image itself, so runs of polygons share
 * one painter.
 */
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
  // The painter must end before the image it paints on is destroyed.
  if (painter_.isActive()) painter_.end();
}

const QImage& QImageCanvas::image() const {
  // Ending the painter completes the drawing before the image is read; the next polygon opens it
  // again.
  if (painter_.isActive()) painter_.end();
  return image_;
}

void QImageCanvas::fill(Color color) {
  if (painter_.isActive()) painter_.end();
  image_.fill(toQColor(color));
}

void QImageCanvas::beginPainting() {
  if (painter_.isActive()) return;
  painter_.begin(&image_);
  toolsChanged_ = true;  // a new painting starts with the default tools
  painter_.setRenderHint(QPainter::Antialiasing, false);
}

void QImageCanvas::polygon(const Point* points, std::size_t count) {
  if (count < 2 || points == nullptr) return;
  beginPainting();
  // Pen and brush are set only after a change or a fresh begin, not for each polygon.
  if (toolsChanged_) {
    QPen pen(pen_);
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);
    painter_.setPen(pen);
    painter_.setBrush(QBrush(brush_, Qt::SolidPattern));
    toolsChanged_ = false;
  }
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

// XY sits at the top left, XZ below it and YZ to the right of XZ, at steps of 264 pixels. The last
// return serves values outside the enum.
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
