#pragma once

// The previews' pixels: vemu::app::Canvas drawn with QPainter on a QImage.
// Needs Qt GUI only (no widgets and no application object), so the
// command-line tool's picture module shares it with the window.

#include <QImage>
#include <QPainter>

#include "core/canvas.h"
#include "core/preview.h"
#include "polygon_stamps.h"

namespace vemu::app {

// The colour value 0x00BBGGRR as a Qt colour.
QColor toQColor(Color color);

// A bitmap of fixed size in Format_RGB32, black at first. Polygons are drawn
// without antialiasing, filled by the even-odd rule and outlined with a
// 1-pixel pen, so the smallest coordinate's edge lands on column 0 / the
// bottom row while an edge one past the last column or above row 0 is
// clipped away.
class QImageCanvas final : public Canvas {
 public:
  QImageCanvas(int width, int height);
  QImageCanvas(const QImageCanvas&) = delete;
  QImageCanvas& operator=(const QImageCanvas&) = delete;
  ~QImageCanvas() override;

  int width() const override { return image_.width(); }
  int height() const override { return image_.height(); }
  void fill(Color color) override;
  void setBrushColor(Color color) override {
    brush_ = toQColor(color);
    toolsChanged_ = true;
  }
  void setPenColor(Color color) override {
    pen_ = toQColor(color);
    toolsChanged_ = true;
  }
  void polygon(const Point* points, std::size_t count) override;
  void polygons(const Point* points, const std::uint32_t* counts,
                std::size_t polygonCount) override;

  // The picture so far. Ends the painting under way, so the image may be
  // copied or shown.
  const QImage& image() const;

 private:
  // Begins the painting if it has not begun and brings the painter's and the
  // stamps' tools up to date.
  void beginPainting();
  void drawWithPainter(const Point* points, std::size_t count);

  QImage image_;
  mutable QPainter painter_;  // kept active between polygons: one begin per picture
  QColor brush_;
  QColor pen_;
  // The painter's pen and brush are set only when they changed: a preview
  // draws hundreds of thousands of polygons with the same two.
  bool toolsChanged_ = true;
  // Small polygons are written from these rather than drawn one by one.
  PolygonStamps stamps_;
};

// Where the window places each preview (left, top; 256 x 256 each), and the
// size of its client area.
inline constexpr int kPreviewSize = 256;
inline constexpr int kWindowClientWidth = 532;
inline constexpr int kWindowClientHeight = 535;
QPoint previewOrigin(TViewKind kind);

// The three previews on a black picture of the window's client size, each at
// its place in the window; the area of the window's buttons, list and fields
// stays black. Used for `vemu-cli preview`.
QImage layOutPreviews(const QImage& xy, const QImage& xz, const QImage& yz);

}  // namespace vemu::app
