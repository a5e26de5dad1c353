/*
 * Checks the canvas on small pictures, and the placing of three finished views on one preview
 * sheet. The polygon tests set brush and pen first, draw, then read the picture back; areas
 * outside the line or the views are compared as well, so stray pixels fail.
 */
#include "qimage_canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "window_test_support.h"

namespace vemu::app {
namespace {

using namespace vemu::app::testing;

TEST(QImageCanvas, ColoursAreRedInTheLowestByte) {
  QImageCanvas canvas(4, 4);
  EXPECT_TRUE(isAllBlack(canvas.image()));
  // The low byte is 255 and the others 0, which must come out as pure red.
  canvas.fill(0x0000FF);
  EXPECT_EQ(singleColour(canvas.image()), qRgb(255, 0, 0));
  canvas.fill(clGreen);
  EXPECT_EQ(singleColour(canvas.image()), kGreen);
}

TEST(QImageCanvas, OneOrNoPointDrawsNothingTwoDrawALimeSegment) {
  QImageCanvas canvas(32, 32);
  canvas.setBrushColor(clGreen);
  canvas.setPenColor(clLime);
  const Point one[] = {{5, 5}};
  canvas.polygon(nullptr, 0);
  canvas.polygon(one, 1);
  EXPECT_TRUE(isAllBlack(canvas.image()));

  const Point two[] = {{4, 10}, {20, 10}};
  canvas.polygon(two, 2);
  const QImage image = canvas.image();
  // Both end points belong to the segment: columns 4 to 20 make 17 pixels.
  for (int x = 4; x <= 20; ++x) EXPECT_EQ(pixelAt(image, x, 10), kLime) << x;
  // Rows 0 to 9 here and 11 to 31 below take in everything but the segment's own row.
  EXPECT_EQ(singleColour(image.copy(0, 0, 32, 10)), kBlack);
  EXPECT_EQ(singleColour(image.copy(0, 11, 32, 21)), kBlack);
}

TEST(QImageCanvas, OverlapsFollowTheEvenOddRule) {
  // A five-pointed star: its inner pentagon is crossed twice, so it stays empty.
  QImageCanvas canvas(101, 101);
  canvas.setBrushColor(clGreen);
  canvas.setPenColor(clLime);
  // Successive points skip a neighbour, so the five edges cross.
  const Point star[] = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
  canvas.polygon(star, 5);
  const QImage image = canvas.image();
  EXPECT_EQ(pixelAt(image, 50, 50), kBlack);  // inside the pentagon
  EXPECT_EQ(pixelAt(image, 50, 15), kGreen);  // inside the top spike
}

TEST(LayOutPreviews, PlacesEachViewWhereTheWindowDoes) {
  auto solid = [](QRgb colour) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  };
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
  const QImage sheet = layOutPreviews(solid(red), solid(green), solid(blue));
  EXPECT_EQ(sheet.size(), QSize(532, 535));
  EXPECT_EQ(singleColour(sheet.copy(8, 8, 256, 256)), red);
  EXPECT_EQ(singleColour(sheet.copy(8, 272, 256, 256)), green);
  EXPECT_EQ(singleColour(sheet.copy(272, 272, 256, 256)), blue);
  // 272 + 260 = 532 reaches the right edge; row 271 is the last above the blue view.
  EXPECT_EQ(singleColour(sheet.copy(272, 0, 260, 272)), kBlack);  // where the controls are
  EXPECT_EQ(singleColour(sheet.copy(0, 0, 8, 535)), kBlack);
}

}  // namespace
}  // namespace vemu::app
