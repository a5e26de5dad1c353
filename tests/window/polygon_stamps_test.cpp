// The canvas writes small polygons from stamps instead of drawing each with
// QPainter; its pictures must stay QPainter's to the pixel. A plain
// QPainter, set up as the canvas always set up its own, is the reference.

#include "polygon_stamps.h"

#include <gtest/gtest.h>

#include <QPen>
#include <QPoint>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/attribute_selection.h"
#include "core/preview.h"
#include "qimage_canvas.h"
#include "window_test_support.h"
#include "zark/shape_reader.h"

namespace vemu::app {
namespace {

using namespace vemu::app::testing;

// Every polygon drawn by QPainter on its own: what the canvas's pictures
// must equal.
class ReferenceCanvas final : public Canvas {
 public:
  ReferenceCanvas(int width, int height) : image_(width, height, QImage::Format_RGB32) {
    image_.fill(Qt::black);
  }

  int width() const override { return image_.width(); }
  int height() const override { return image_.height(); }
  void fill(Color color) override {
    painter_.end();
    image_.fill(toQColor(color));
  }
  void setBrushColor(Color color) override { brush_ = toQColor(color); }
  void setPenColor(Color color) override { pen_ = toQColor(color); }
  void polygon(const Point* points, std::size_t count) override {
    if (count < 2) return;
    std::vector<QPoint> qpoints;
    for (std::size_t i = 0; i < count; ++i) qpoints.emplace_back(points[i].X, points[i].Y);
    if (!painter_.isActive()) painter_.begin(&image_);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(pen_);
    pen.setWidth(1);
    pen.setStyle(Qt::SolidLine);
    painter_.setPen(pen);
    painter_.setBrush(QBrush(brush_, Qt::SolidPattern));
    painter_.drawPolygon(qpoints.data(), static_cast<int>(count), Qt::OddEvenFill);
  }

  const QImage& image() {
    painter_.end();
    return image_;
  }

 private:
  QImage image_;
  QPainter painter_;
  QColor brush_ = Qt::black;
  QColor pen_ = Qt::black;
};

// The first pixel where two pictures of one size differ, as text; empty
// when they are equal.
std::string firstDifference(const QImage& actual, const QImage& expected) {
  for (int y = 0; y < expected.height(); ++y) {
    for (int x = 0; x < expected.width(); ++x) {
      if (actual.pixel(x, y) != expected.pixel(x, y)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
               std::to_string(actual.pixel(x, y)) + " instead of " +
               std::to_string(expected.pixel(x, y));
      }
    }
  }
  return {};
}

// The pattern with number `key` of `count` points in the stamps' box: point
// i takes 4 bits, column then row.
std::vector<Point> pattern(std::size_t key, std::size_t count) {
  std::vector<Point> points(count);
  for (std::size_t i = count; i-- > 0; key >>= 4) {
    points[i] = {static_cast<std::int32_t>((key >> 2) & 3), static_cast<std::int32_t>(key & 3)};
  }
  return points;
}

// Where the stamps' squares go on an 80 x 80 picture: along each side, cut
// by the border by 0 to 7 pixels; in each corner, cut on both sides by as
// much as the pattern's number says; in the middle; wholly beyond the
// border. No two squares overlap, so a wrong pixel of one polygon is never
// covered by another of the same round.
constexpr int kSheet = 80;
constexpr int kSquare = PolygonStamps::kRegion;

std::vector<QPoint> squaresFor(std::size_t key, bool cut) {
  std::vector<QPoint> squares = {
      {36, 36}, {-20, 40}, {0, 8}, {kSheet - kSquare, 8}, {8, 0}, {8, kSheet - kSquare}};
  if (!cut) return squares;
  squares.clear();
  for (int by = 0; by < kSquare; ++by) {
    const int along = kSquare + kSquare * by;
    squares.emplace_back(-by, along);                    // left
    squares.emplace_back(kSheet - kSquare + by, along);  // right
    squares.emplace_back(along, -by);                    // top
    squares.emplace_back(along, kSheet - kSquare + by);  // bottom
  }
  const int across = 1 + static_cast<int>(key % 7);
  const int down = 1 + static_cast<int>(key / 7 % 7);
  squares.emplace_back(-across, -down);
  squares.emplace_back(kSheet - kSquare + across, -down);
  squares.emplace_back(-across, kSheet - kSquare + down);
  squares.emplace_back(kSheet - kSquare + across, kSheet - kSquare + down);
  squares.emplace_back(36, 36);
  squares.emplace_back(-20, 40);
  return squares;
}

struct Tools {
  const char* name;
  Color brush;
  Color pen;
};

// Draws each pattern of `count` points whose number passes `take` at the
// squares uncut by the border, and those passing `cut` at every square, on
// the canvas and on the reference, the pictures compared after each
// pattern; both pictures keep what earlier patterns left.
template <typename Take, typename Cut>
void compareAllPlaces(const Tools& tools, std::size_t count, Take&& take, Cut&& cut) {
  QImageCanvas canvas(kSheet, kSheet);
  ReferenceCanvas reference(kSheet, kSheet);
  for (Canvas* c : {static_cast<Canvas*>(&canvas), static_cast<Canvas*>(&reference)}) {
    c->setBrushColor(tools.brush);
    c->setPenColor(tools.pen);
  }
  const std::size_t keys = std::size_t{1} << (4 * count);
  for (std::size_t key = 0; key < keys; ++key) {
    if (!take(key)) continue;
    const std::vector<Point> shape = pattern(key, count);
    std::vector<Point> points;
    std::vector<std::uint32_t> counts;
    for (const QPoint& square : squaresFor(key, cut(key))) {
      const int x = square.x() + PolygonStamps::kMargin;
      const int y = square.y() + PolygonStamps::kMargin;
      for (const Point& p : shape) points.push_back({p.X + x, p.Y + y});
      counts.push_back(static_cast<std::uint32_t>(count));
      reference.polygon(points.data() + points.size() - count, count);
    }
    canvas.polygons(points.data(), counts.data(), counts.size());
    const std::string difference = firstDifference(canvas.image(), reference.image());
    ASSERT_EQ(difference, "") << tools.name << ", " << count << " points, pattern " << key;
  }
}

TEST(PolygonStamps, EveryPatternOfTheBoxDrawsAsQPainterAtEveryPlace) {
  // Every pattern; cut by the border in every way, every pattern of up to
  // three points and one in eight of four points (each cut is a stamp of
  // its own to learn, which makes all of them slow to test).
  const Tools previews{"green and lime", clGreen, clLime};
  const auto all = [](std::size_t) { return true; };
  compareAllPlaces(previews, 2, all, all);
  compareAllPlaces(previews, 3, all, all);
  compareAllPlaces(previews, 4, all, [](std::size_t key) { return key % 8 == key / 8 % 8; });
}

TEST(PolygonStamps, OtherToolsAreLearnedAfresh) {
  // Among them the colours the stamps learn on, and one colour for both.
  // clang-format off
  const Tools cases[] = {
      {"one colour",               clLime,   clLime},
      {"the learning backgrounds", 0x563412, 0x214365},
      {"white pen on a red brush", 0x0000FF, 0xFFFFFF},
  };
  // clang-format on
  std::mt19937 random(7);
  for (const Tools& tools : cases) {
    const auto sample = [&](std::size_t) { return random() % 64 == 0; };
    compareAllPlaces(tools, 3, sample, sample);
    compareAllPlaces(tools, 4, sample, sample);
  }
}

TEST(PolygonStamps, ChangingToolsBetweenBatchesForgetsTheOldStamps) {
  QImageCanvas canvas(kSheet, kSheet);
  ReferenceCanvas reference(kSheet, kSheet);
  const Point square[] = {{10, 10}, {12, 10}, {12, 12}, {10, 12}};
  const Point moved[] = {{20, 20}, {22, 20}, {22, 22}, {20, 22}};
  for (Canvas* c : {static_cast<Canvas*>(&canvas), static_cast<Canvas*>(&reference)}) {
    c->setBrushColor(clGreen);
    c->setPenColor(clLime);
    c->polygon(square, 4);
    c->setBrushColor(0xFF0000);
    c->setPenColor(0x0000FF);
    c->polygon(moved, 4);
  }
  EXPECT_EQ(firstDifference(canvas.image(), reference.image()), "");
  EXPECT_EQ(pixelAt(canvas.image(), 21, 21), qRgb(0, 0, 255));
}

// The stamps' pixels are placed for the rows of the image drawn on: one set
// of stamps drawing into images of other widths, in turn, writes each as
// QPainter does.
TEST(PolygonStamps, ImagesOfOtherWidthsTakeTheSameStamps) {
  PolygonStamps stamps;
  stamps.setTools(toQColor(clGreen), toQColor(clLime));
  const Point quad[] = {{10, 10}, {13, 10}, {12, 13}, {10, 12}};
  const Point triangle[] = {{20, 5}, {22, 7}, {20, 8}};
  for (const int width : {40, 72, 40, 25}) {
    SCOPED_TRACE(width);
    QImage image(width, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    ReferenceCanvas reference(width, 30);
    reference.setBrushColor(clGreen);
    reference.setPenColor(clLime);
    const PolygonStamps::Pixels pixels{image.bits(), image.bytesPerLine(), image.width(),
                                       image.height()};
    for (const auto& [points, count] :
         {std::pair{quad, std::size_t{4}}, std::pair{triangle, std::size_t{3}}}) {
      if (!stamps.draw(points, count, pixels)) {
        ADD_FAILURE() << "not stamped";
        continue;
      }
      reference.polygon(points, count);
    }
    EXPECT_EQ(firstDifference(image, reference.image()), "");
  }
}

// A globe of latitude and longitude quads, as shape text: dense enough that
// most quads land within a few pixels, with a few large triangles and
// long polygons on top, in two attributes.
std::string globeText(int latitudes, int longitudes) {
  std::string text = "obj suf globe {\natr sea\n";
  constexpr double kPi = 3.14159265358979323846;
  auto vertex = [&](int i, int j) {
    const double lon = 2 * kPi * i / longitudes;
    const double lat = kPi * (static_cast<double>(j) / latitudes - 0.5);
    text += std::to_string(std::cos(lat) * std::cos(lon)) + " " +
            std::to_string(std::cos(lat) * std::sin(lon) * 0.7) + " " +
            std::to_string(std::sin(lat) * 1.3) + "\n";
  };
  for (int j = 0; j < latitudes; ++j) {
    if (j == latitudes / 2) text += "atr land\n";
    for (int i = 0; i < longitudes; ++i) {
      text += "prim poly (\n";
      vertex(i, j);
      vertex(i + 1, j);
      vertex(i + 1, j + 1);
      vertex(i, j + 1);
      text += ")\n";
      if ((i + j) % 997 == 0) {
        text += "prim poly (\n";
        vertex(i, j);
        vertex(i + longitudes / 5, j + 3);
        vertex(i + 2, j + latitudes / 4);
        text += ")\n";
      }
    }
  }
  text += "prim poly (\n";
  for (int i = 0; i < longitudes; i += 7) vertex(i, latitudes / 3);
  text += ")\n}\n";
  return text;
}

struct PreviewCase {
  const char* name;
  std::string text;
};

TEST(WholePreviews, EqualPlainQPainterDrawingOnEveryView) {
  const PreviewCase cases[] = {
      {"dense globe", globeText(180, 360)},
      {"small globe", globeText(6, 8)},
      {"flat square", kFlatSquare},
  };
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TZARK_Object, void (*)(TZARK_Object*)> shape(
        loadShapeFromBytes(c.text), [](TZARK_Object* s) { FreeShape(s); });
    ASSERT_NE(shape, nullptr);
    AttributeRows rows;
    FillAttributeList(shape.get(), rows);
    // All rows, then the second alone: a new scale on canvases drawn before.
    QImageCanvas xy(kPreviewSize, kPreviewSize), xz(kPreviewSize, kPreviewSize),
        yz(kPreviewSize, kPreviewSize);
    for (const bool secondOnly : {false, true}) {
      if (secondOnly && rows.rowCount() < 2) continue;
      if (secondOnly) rows.setRowSelected(0, false);
      RenderViews({&xy, &xz, &yz}, rows);
      const QImageCanvas* drawn[] = {&xy, &xz, &yz};
      for (const TViewKind kind : {vkXY, vkXZ, vkYZ}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ReferenceCanvas reference(kPreviewSize, kPreviewSize);
        RenderView(reference, rows, kind);
        EXPECT_FALSE(isAllBlack(reference.image()));
        EXPECT_EQ(firstDifference(drawn[kind]->image(), reference.image()), "");
      }
    }
  }
}

}  // namespace
}  // namespace vemu::app
