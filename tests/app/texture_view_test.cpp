#include "core/texture_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "core/conversion.h"
#include "zark/errors.h"
#include "zark/number_text.h"

namespace vemu::app {
namespace {

using testing::loadText;

constexpr std::uint32_t kBlackPixel = 0xff000000u;
constexpr std::uint32_t kOutlineWhite = 0xffffffffu;  // the UV layout's polygons
constexpr std::uint32_t kPictureEdge = 0xffffb000u;   // and the picture's edges
constexpr double kPi = 3.14159265358979323846;

// A model with its rows, every row selected.
struct Scene {
  ShapePtr shape;
  AttributeRows rows;
  UVRange range;
  SphereExtent extent = SphereExtent::kClassic;  // "after" converts onto the sphere of the range

  explicit Scene(const std::string& text) : shape(loadText(text)) {
    FillAttributeList(shape.get(), rows);
    ComputeUVRange(rows, range);
  }
  void selectOnly(const std::string& name) {
    for (std::size_t r = 0; r < rows.rowCount(); ++r)
      rows.setRowSelected(r, rows.rowName(r) == name);
  }
};

PixelImage renderScene(const Scene& scene, const PixelImage& texture,
                       const TextureRenderOptions& options, int width = 200, int height = 200,
                       TextureRenderStats* stats = nullptr) {
  PixelImage target;
  target.width = width;
  target.height = height;
  TextureRenderOptions withSphere = options;
  withSphere.sphere = sphereOfRange(scene.range, scene.extent);
  const TextureRenderStats s = renderTextureView(target, scene.rows, texture, withSphere);
  if (stats != nullptr) *stats = s;
  return target;
}

std::uint32_t texelAt(const PixelImage& image, int x, int y) {
  return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                      static_cast<std::size_t>(x)];
}

int channel(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xffu); }

std::size_t countNot(const PixelImage& image, std::uint32_t colour) {
  std::size_t n = 0;
  for (const std::uint32_t p : image.pixels) n += p != colour ? 1 : 0;
  return n;
}

PixelImage makeTexture(int width, int height, std::vector<std::uint32_t> pixels) {
  return PixelImage{width, height, std::move(pixels)};
}

std::string num(double v) { return NumberText(v, '.'); }

// A unit sphere in latitude/longitude quads (uvpoly), V linear in height
// (cylindrical), U the longitude; the poles' quads have two equal corners.
// U and V run from 0 to `scale`: 1 for normalised units, 255 for texels of
// a 256-pixel picture.
std::string bandedSphere(int lats, int lons, double scale = 1.0) {
  std::string text = "obj suf s {\natr globe\n";
  for (int j = 0; j < lats; ++j) {
    for (int i = 0; i < lons; ++i) {
      text += "prim uvpoly (\n";
      const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
      for (const auto& c : corners) {
        const double lon = 2.0 * kPi * c[0] / lons;
        const double lat = kPi * (static_cast<double>(c[1]) / lats - 0.5);
        const double z = c[1] == 0 ? -1.0 : c[1] == lats ? 1.0 : std::sin(lat);
        text += num(std::cos(lat) * std::cos(lon)) + " " + num(std::cos(lat) * std::sin(lon)) +
                " " + num(z) + " " + num(scale * c[0] / lons) + " " + num(scale * (z + 1.0) / 2.0) +
                "\n";
      }
      text += ")\n";
    }
  }
  return text + "}\n";
}

// Four bands, bottom (V < 0.25) to top: red, green, blue, white.
const PixelImage kFourBands =
    makeTexture(1, 4, {0xffffffffu, 0xff0000ffu, 0xff00ff00u, 0xffff0000u});

// Which band a shaded pixel shows: 0 red .. 3 white, -1 black.
int bandOf(std::uint32_t argb) {
  const int r = channel(argb, 16), g = channel(argb, 8), b = channel(argb, 0);
  if (r == 0 && g == 0 && b == 0) return -1;
  if (r == g && g == b) return 3;
  if (r > g && r > b) return 0;
  if (g > r && g > b) return 1;
  return 2;
}

// The first V in [0, top] at which `remap` reaches `target` (remap is
// increasing).
double invert(const VRemapper& remap, double target, double top) {
  double lo = 0.0, hi = top;
  for (int i = 0; i < 100; ++i) {
    const double mid = (lo + hi) / 2;
    (remap(mid) < target ? lo : hi) = mid;
  }
  return lo;
}

// The same four bands on 256 rows, 64 each: for V in texel units.
PixelImage fourBandsOf256Rows() {
  std::vector<std::uint32_t> pixels;
  for (std::size_t row = 0; row < 256; ++row) pixels.push_back(kFourBands.pixels[row / 64]);
  return makeTexture(1, 256, pixels);
}

struct BandCase {
  const char* name;
  UvSource source;
  SphereExtent extent;
  bool texels;  // V 0..255 under the 256-row picture, in the units detected
};

class BandedSphereTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(BandedSphereTest, BandEdgesSitWhereVCrossesThem) {
  const BandCase& c = GetParam();
  const double vTop = c.texels ? 255.0 : 1.0;
  Scene scene(bandedSphere(120, 36, vTop));
  scene.extent = c.extent;
  TextureRenderOptions options;  // XZ, seen from -Y
  options.source = c.source;
  const PixelImage texture = c.texels ? fourBandsOf256Rows() : kFourBands;
  const SphereFit fit = fitSphere(scene.rows, scene.range, SphereOptions{});
  ASSERT_EQ(fit.units, c.texels ? UvUnits::kTexels : UvUnits::kNormalized);
  options.period =
      uvPeriodFor(uvUnitsFor(UvUnitsChoice::kAuto, fit.units), &texture, fit.texturedRange);
  const int size = 240;
  const PixelImage image = renderScene(scene, texture, options, size, size);

  // Down the middle column, which shows the meridian facing the viewer.
  const int column = size / 2;
  int top = -1, bottom = -1;
  std::vector<int> bandStarts;  // rows where a new band begins, top down
  int previous = -1;
  for (int y = 0; y < size; ++y) {
    const int band = bandOf(texelAt(image, column, y));
    if (band < 0) continue;
    if (top < 0) top = y;
    bottom = y;
    if (previous >= 0 && band != previous) bandStarts.push_back(y);
    EXPECT_TRUE(previous < 0 || band <= previous) << "bands out of order at row " << y;
    previous = band;
  }
  ASSERT_GE(top, 0);
  ASSERT_EQ(bandStarts.size(), 3u);
  EXPECT_EQ(bandOf(texelAt(image, column, top)), 3);     // V = 1 at the top
  EXPECT_EQ(bandOf(texelAt(image, column, bottom)), 0);  // V = 0 at the bottom

  // The height z where the V shown crosses each band edge, from the top:
  // V / 256 crosses the edges of the 256-row picture.
  const VRemapper remap(sphereOfRange(scene.range, c.extent));
  for (int k = 0; k < 3; ++k) {
    const double edge = (c.texels ? 256.0 : 1.0) * (0.75 - 0.25 * k);
    const double v = c.source == UvSource::kModel ? edge : invert(remap, edge, vTop);
    const double z = 2.0 * v / vTop - 1.0;
    const double expectedRow = top + (1.0 - z) / 2.0 * (bottom + 1 - top);
    EXPECT_NEAR(bandStarts[static_cast<std::size_t>(k)], expectedRow, 2.0) << "edge V = " << edge;
  }
  if (c.source == UvSource::kConverted && c.extent == SphereExtent::kRange) {
    // Linear in the polar angle: the edges at 45, 90 and 135 degrees.
    const double r = (bottom + 1 - top) / 2.0;
    EXPECT_NEAR(bandStarts[0], top + r * (1 - std::cos(kPi / 4)), 2.0);
    EXPECT_NEAR(bandStarts[1], top + r, 2.0);
    EXPECT_NEAR(bandStarts[2], top + r * (1 + std::cos(kPi / 4)), 2.0);
  }
}

// clang-format off
const BandCase kBandCases[] = {
  // name                 source                extent                 texels
  {"Before",              UvSource::kModel,     SphereExtent::kClassic, false},
  {"AfterClassic",        UvSource::kConverted, SphereExtent::kClassic, false},
  {"AfterRange",          UvSource::kConverted, SphereExtent::kRange,   false},
  {"TexelsBefore",        UvSource::kModel,     SphereExtent::kClassic, true},
  {"TexelsAfterClassic",  UvSource::kConverted, SphereExtent::kClassic, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Views, BandedSphereTest, ::testing::ValuesIn(kBandCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TextureView, TheModelIsNeverChanged) {
  const Scene scene(bandedSphere(6, 8));
  std::vector<double> before;
  forEachSelectedVertex(scene.rows, [&](const TZARK_Vertex& v) { before.push_back(v.V); });
  TextureRenderOptions options;
  options.source = UvSource::kConverted;
  for (const TextureViewKind view : {TextureViewKind::kXZ, TextureViewKind::kUV}) {
    options.view = view;
    renderScene(scene, kFourBands, options);
  }
  std::vector<double> after;
  forEachSelectedVertex(scene.rows, [&](const TZARK_Vertex& v) { after.push_back(v.V); });
  EXPECT_EQ(after, before);
}

// Two quads facing the viewer of the XZ view (from -Y): a textured one near
// (y = -1) and a plain one behind it (y = +1), larger.
constexpr const char* kNearQuad = R"(atr near
prim uvpoly (
  -1 -1 -1  0 0.1
  1 -1 -1  1 0.1
  1 -1 1  1 0.1
  -1 -1 1  0 0.1
)
)";
constexpr const char* kFarQuad = R"(atr far
prim poly (
  -2 1 -2
  2 1 -2
  2 1 2
  -2 1 2
)
)";
const std::string kNearAndFar = std::string("obj suf a {\n") + kNearQuad + kFarQuad + "}\n";

bool isGrey(std::uint32_t argb) {
  return channel(argb, 16) > 0 && channel(argb, 16) == channel(argb, 8) &&
         channel(argb, 8) == channel(argb, 0);
}

TEST(TextureView, NearerFacesHideFartherOnesWhateverTheOrder) {
  const PixelImage red = makeTexture(1, 1, {0xffff0000u});
  // The walk takes the list's rows in order, and the list starts with the
  // attribute named last: the two files draw the quads in opposite orders.
  for (const bool farLast : {false, true}) {
    SCOPED_TRACE(farLast ? "far drawn first" : "near drawn first");
    const Scene scene(std::string("obj suf a {\n") + (farLast ? kNearQuad : kFarQuad) +
                      (farLast ? kFarQuad : kNearQuad) + "}\n");
    TextureRenderStats stats;
    const PixelImage image = renderScene(scene, red, TextureRenderOptions{}, 100, 100, &stats);
    EXPECT_EQ(stats.primitives, 2u);
    EXPECT_EQ(stats.untexturedPrimitives, 1u);
    EXPECT_EQ(texelAt(image, 50, 50), 0xffff0000u);  // faces the viewer squarely: full brightness
    EXPECT_TRUE(isGrey(texelAt(image, 50, 8)));      // the far quad's rim, flat grey
  }
  // Turned half round, the plain quad is in front.
  const Scene scene(kNearAndFar);
  TextureRenderOptions behind;
  behind.yawDegrees = 180;
  EXPECT_TRUE(isGrey(texelAt(renderScene(scene, red, behind, 100, 100), 50, 50)));
}

TEST(TextureView, UnselectedAttributesNeitherShowNorMoveTheView) {
  Scene scene(kNearAndFar);
  const PixelImage red = makeTexture(1, 1, {0xffff0000u});
  scene.selectOnly("near");
  const PixelImage alone = renderScene(scene, red, TextureRenderOptions{}, 100, 100);
  // The near quad alone fills the view to the margin: no grey anywhere.
  for (const std::uint32_t p : alone.pixels) ASSERT_TRUE(p == kBlackPixel || p == 0xffff0000u);
  EXPECT_EQ(texelAt(alone, 50, 50), 0xffff0000u);
  EXPECT_EQ(texelAt(alone, 50, 3), kBlackPixel);
  EXPECT_NE(texelAt(alone, 50, 10), kBlackPixel);
}

TEST(TextureView, LookupRepeatsAndBilinearBlends) {
  // One quad over the whole view with U and V running 0..2: the 2 x 1
  // texture (black | white) repeats twice across.
  const Scene scene(R"(obj suf a {
atr q
prim uvpoly (
  0 0 0  0 0
  1 0 0  2 0
  1 0 1  2 2
  0 0 1  0 2
)
}
)");
  const PixelImage texture = makeTexture(2, 1, {0xff000000u, 0xffffffffu});
  TextureRenderOptions options;
  const PixelImage nearest = renderScene(scene, texture, options, 100, 100);
  int blackToWhite = 0;
  std::uint32_t previous = texelAt(nearest, 6, 50);
  for (int x = 6; x < 94; ++x) {
    const std::uint32_t p = texelAt(nearest, x, 50);
    EXPECT_TRUE(p == 0xff000000u || p == 0xffffffffu) << "x " << x;
    if (p != previous && p == 0xffffffffu) ++blackToWhite;
    previous = p;
  }
  EXPECT_EQ(blackToWhite, 2);

  options.bilinear = true;
  const PixelImage smooth = renderScene(scene, texture, options, 100, 100);
  int greys = 0;
  for (int x = 6; x < 94; ++x) {
    const int r = channel(texelAt(smooth, x, 50), 16);
    greys += r > 20 && r < 235 ? 1 : 0;
  }
  EXPECT_GT(greys, 20);
}

TEST(TextureView, UvLayoutOutlinesTheQuadWhereItsUvLies) {
  Scene scene(R"(obj suf a {
atr quad
prim uvpoly (
  0 0 0  0.25 0.25
  1 0 0  0.75 0.25
  1 0 1  0.75 0.75
  0 0 1  0.25 0.75
)
atr other
prim uvpoly (
  0 0 0  0.05 0.05
  1 0 0  0.15 0.05
  1 0 1  0.15 0.15
)
prim poly (
  0 0 0
  1 0 0
  1 0 1
)
}
)");
  const std::uint32_t grey = 0xff404040u;
  const PixelImage texture = makeTexture(1, 1, {grey});
  TextureRenderOptions options;
  options.view = TextureViewKind::kUV;
  scene.selectOnly("quad");
  TextureRenderStats stats;
  const PixelImage image = renderScene(scene, texture, options, 300, 200, &stats);
  EXPECT_EQ(stats.primitives, 1u);

  // The texture's square, centred: find it.
  int left = -1, right = -1, top = -1, bottom = -1;
  for (int x = 0; x < image.width; ++x) {
    if (texelAt(image, x, image.height / 2) != grey) continue;
    if (left < 0) left = x;
    right = x;
  }
  for (int y = 0; y < image.height; ++y) {
    if (texelAt(image, image.width / 2, y) != grey) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  ASSERT_GE(left, 0);
  ASSERT_GE(top, 0);
  EXPECT_EQ(right - left, bottom - top);  // square
  EXPECT_NEAR(left + right, image.width - 1, 1);
  EXPECT_NEAR(top + bottom, image.height - 1, 1);
  // The picture's edges, just outside it.
  EXPECT_EQ(texelAt(image, left - 1, image.height / 2), kPictureEdge);
  EXPECT_EQ(texelAt(image, right + 1, image.height / 2), kPictureEdge);
  EXPECT_EQ(texelAt(image, image.width / 2, top - 1), kPictureEdge);
  EXPECT_EQ(texelAt(image, image.width / 2, bottom + 1), kPictureEdge);

  const auto x = [&](double u) { return static_cast<int>(std::lround(left + u * (right - left))); };
  const auto y = [&](double v) {
    return static_cast<int>(std::lround(bottom - v * (bottom - top)));
  };
  const auto isOutline = [&](int px, int py) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const std::uint32_t p = texelAt(image, px + dx, py + dy);
        if (p == kOutlineWhite) return true;
      }
    }
    return false;
  };
  for (const double t : {0.3, 0.5, 0.7}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(isOutline(x(0.25), y(t)));  // left side
    EXPECT_TRUE(isOutline(x(0.75), y(t)));  // right side
    EXPECT_TRUE(isOutline(x(t), y(0.25)));  // bottom side, low on the picture
    EXPECT_TRUE(isOutline(x(t), y(0.75)));  // top side
  }
  EXPECT_EQ(texelAt(image, x(0.5), y(0.5)), grey);  // inside: only the texture
  // Outline pixels are the quad's four sides and nothing else: the other
  // attribute's triangle near the corner is not drawn.
  EXPECT_FALSE(isOutline(x(0.1), y(0.08)));
  std::size_t outlined = 0;
  for (const std::uint32_t p : image.pixels) outlined += p == kOutlineWhite ? 1 : 0;
  const double side = 0.5 * (right - left);
  EXPECT_NEAR(static_cast<double>(outlined), 4 * side, 8);

  // All attributes: the plain poly has no UV and is only counted.
  for (std::size_t r = 0; r < scene.rows.rowCount(); ++r) scene.rows.setRowSelected(r, true);
  renderScene(scene, texture, options, 300, 200, &stats);
  EXPECT_EQ(stats.primitives, 3u);
  EXPECT_EQ(stats.untexturedPrimitives, 1u);
}

TEST(TextureView, UvPeriodIsOnePictureInTheUnitsInUse) {
  const PixelImage picture = makeTexture(256, 128, std::vector<std::uint32_t>(256 * 128));
  const UVRange bytes{0, 255, 0, 255};
  // clang-format off
  const struct { const char* name; UvUnits units; const PixelImage* picture; UVRange range;
                 double u, v; } cases[] = {
    // name                  units               picture   textured range        u    v
    {"normalised",           UvUnits::kNormalized, &picture, bytes,              1,   1},
    {"picture's pixels",     UvUnits::kTexels,     &picture, bytes,              256, 128},
    {"built-in, 0..255",     UvUnits::kTexels,     nullptr,  bytes,              256, 256},
    {"built-in, 0..256",     UvUnits::kTexels,     nullptr,  {0, 256, 0, 256},   256, 256},
    {"built-in, wide",       UvUnits::kTexels,     nullptr,  {-4, 1000, 3, 300}, 1024, 512},
    {"built-in, tiny",       UvUnits::kTexels,     nullptr,  {0, 0.5, 0, 0},     1,   1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UvPeriod period = uvPeriodFor(c.units, c.picture, c.range);
    EXPECT_EQ(period.u, c.u);
    EXPECT_EQ(period.v, c.v);
  }
  EXPECT_EQ(uvUnitsFor(UvUnitsChoice::kAuto, UvUnits::kTexels), UvUnits::kTexels);
  EXPECT_EQ(uvUnitsFor(UvUnitsChoice::kAuto, std::nullopt), UvUnits::kNormalized);
  EXPECT_EQ(uvUnitsFor(UvUnitsChoice::kNormalized, UvUnits::kTexels), UvUnits::kNormalized);
  EXPECT_EQ(uvUnitsFor(UvUnitsChoice::kTexels, UvUnits::kNormalized), UvUnits::kTexels);
}

TEST(TextureView, UvLayoutInTexelsTakesThePicturesShape) {
  // A quad over the right half of a 4 x 2 picture, in texels.
  const Scene scene(R"(obj suf a {
atr quad
prim uvpoly (
  0 0 0  2 0
  1 0 0  4 0
  1 0 1  4 2
  0 0 1  2 2
)
}
)");
  const std::uint32_t grey = 0xff404040u;
  const PixelImage texture = makeTexture(4, 2, std::vector<std::uint32_t>(8, grey));
  TextureRenderOptions options;
  options.view = TextureViewKind::kUV;
  options.period = uvPeriodFor(UvUnits::kTexels, &texture, scene.range);
  const PixelImage image = renderScene(scene, texture, options, 200, 200);
  int left = -1, right = -1, top = -1, bottom = -1;
  for (int x = 0; x < image.width; ++x) {
    if (texelAt(image, x, 100) == kBlackPixel || texelAt(image, x, 100) == kPictureEdge) continue;
    if (left < 0) left = x;
    right = x;
  }
  for (int y = 0; y < image.height; ++y) {
    if (texelAt(image, 50, y) != grey) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  ASSERT_GE(left, 0);
  ASSERT_GE(top, 0);
  EXPECT_EQ(right - left + 1, 2 * (bottom - top + 1));  // twice as wide as high
  EXPECT_EQ(texelAt(image, left - 1, 100), kPictureEdge);
  EXPECT_EQ(texelAt(image, 50, bottom + 1), kPictureEdge);
  // U = 2 is the middle column: the quad's left side runs down it.
  const int middle = (left + right) / 2;
  int outlineRows = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (texelAt(image, middle + dx, y) == kOutlineWhite) {
        ++outlineRows;
        break;
      }
    }
  }
  EXPECT_EQ(outlineRows, bottom - top + 1);
  EXPECT_EQ(texelAt(image, (left + middle) / 2, (top + bottom) / 2), grey);
}

TEST(TextureView, DegenerateShapesGiveAPictureOrNone) {
  const struct {
    const char* name;
    const char* text;
    bool drawsSomething;  // in the XZ view
  } cases[] = {
      {"Point", "obj suf a {\natr p\nprim uvpoly (\n1 2 3 0 0\n1 2 3 1 1\n1 2 3 0 1\n)\n}\n",
       false},
      {"Line", "obj suf a {\natr p\nprim uvpoly (\n0 0 0 0 0\n1 0 1 1 1\n2 0 2 0 1\n)\n}\n", false},
      {"OneVertex", "obj suf a {\natr p\nprim uvpoly (\n0 0 0 0 0\n)\n}\n", false},
      {"NoVertex", "obj suf a {\natr p\nprim uvpoly (\n)\n}\n", false},
      {"Huge",
       "obj suf a {\natr p\nprim uvpoly (\n-1.7e308 0 -1.7e308 0 -1e300\n1.7e308 0 -1.7e308 1 "
       "1e300\n1.7e308 0 1.7e308 1 1e300\n)\n}\n",
       true},
      {"HugeUv",
       "obj suf a {\natr p\nprim uvpoly (\n0 0 0 -1.7e308 0\n1 0 0 1.7e308 1\n1 0 1 0 "
       "1e300\n)\n}\n",
       true},
      {"Tiny",
       "obj suf a {\natr p\nprim uvpoly (\n0 0 0 0 0\n1e-300 0 0 1 0\n1e-300 0 1e-300 1 1\n)\n}\n",
       true},
  };
  const PixelImage texture = makeTexture(1, 1, {0xff808080u});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Scene scene(c.text);
    for (const TextureViewKind view :
         {TextureViewKind::kXY, TextureViewKind::kXZ, TextureViewKind::kYZ, TextureViewKind::kUV}) {
      for (const UvSource source : {UvSource::kModel, UvSource::kConverted}) {
        TextureRenderOptions options;
        options.view = view;
        options.source = source;
        options.yawDegrees = 33;
        options.pitchDegrees = -71;
        PixelImage image;
        try {
          image = renderScene(scene, texture, options, 64, 48);
        } catch (const OverflowError&) {
          // Only the converted V of a range beyond the double range may throw.
          EXPECT_EQ(source, UvSource::kConverted);
          EXPECT_STREQ(c.name, "Huge");
          continue;
        }
        ASSERT_EQ(image.pixels.size(), 64u * 48u);
      }
    }
    TextureRenderOptions front;
    EXPECT_EQ(countNot(renderScene(scene, texture, front, 64, 48), kBlackPixel) > 0,
              c.drawsSomething);
  }
}

TEST(TextureView, AnySizeAndZoomFinishes) {
  const Scene scene(bandedSphere(6, 8));
  const PixelImage texture = builtinTexture();
  for (const int size : {0, 1, 2}) {
    const PixelImage image = renderScene(scene, texture, TextureRenderOptions{}, size, size);
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(size * size));
  }
  // Zoomed far in, every triangle reaches far beyond the target: clipped first.
  TextureRenderOptions options;
  options.zoom = 1e12;
  const PixelImage zoomed = renderScene(scene, texture, options, 64, 64);
  EXPECT_EQ(countNot(zoomed, kBlackPixel), 64u * 64u);
  options.zoom = std::nan("");
  EXPECT_EQ(renderScene(scene, texture, options, 64, 64).pixels,
            renderScene(scene, texture, TextureRenderOptions{}, 64, 64).pixels);
  // A texture without pixels draws white faces rather than failing.
  EXPECT_GT(countNot(renderScene(scene, PixelImage{}, TextureRenderOptions{}, 32, 32), kBlackPixel),
            0u);
}

TEST(TextureView, NothingSelectedDrawsNothing) {
  Scene scene(bandedSphere(4, 4));
  scene.rows.setRowSelected(0, false);
  for (const TextureViewKind view : {TextureViewKind::kXZ, TextureViewKind::kUV}) {
    TextureRenderOptions options;
    options.view = view;
    TextureRenderStats stats;
    const PixelImage image = renderScene(scene, kFourBands, options, 50, 50, &stats);
    EXPECT_EQ(stats.primitives, 0u);
    if (view == TextureViewKind::kXZ) {
      EXPECT_EQ(countNot(image, kBlackPixel), 0u);
    }
  }
}

TEST(BuiltinTexture, HasBandsThatDifferFromPoleToPole) {
  const PixelImage texture = builtinTexture();
  ASSERT_EQ(texture.width, 2 * texture.height);
  ASSERT_EQ(texture.pixels.size(), static_cast<std::size_t>(texture.width * texture.height));
  // Sampled inside a grid cell, away from lines and labels: the bottom and
  // top rows differ, and so do the two halves of the equator.
  const auto sample = [&](double lon, double lat) {
    const int x = static_cast<int>(lon / 360.0 * texture.width);
    const int y = static_cast<int>((90.0 - lat) / 180.0 * texture.height);
    return texelAt(texture, x, y);
  };
  EXPECT_NE(sample(7, -80), sample(7, 80));
  EXPECT_NE(sample(7, -5), sample(7, 5));
  EXPECT_NE(sample(7, 5), sample(22, 5));  // neighbouring cells alternate
}

ConversionSummary summaryOf(const Scene& scene, const UVRange& range, ExtentChoice extent) {
  SphereOptions options;
  options.extent = extent;
  return summarizeConversion(scene.rows, fitSphere(scene.rows, range, options));
}

TEST(SummarizeConversion, NamesTheSelectionAndItsSphere) {
  Scene scene(kNearAndFar);
  scene.selectOnly("near");
  const ConversionSummary classic = summaryOf(scene, scene.range, ExtentChoice::kClassic);
  EXPECT_EQ(classic.attributes, std::vector<std::string>{"near"});
  EXPECT_EQ(classic.vertices, 4u);
  EXPECT_EQ(classic.vMin, 0.0);  // the plain quad's V (0) is in the range
  EXPECT_EQ(classic.vMax, 0.1);
  EXPECT_EQ(classic.d, 1.1);
  EXPECT_FALSE(classic.changesNothing);
  EXPECT_EQ(classic.units, UvUnits::kNormalized);
  EXPECT_TRUE(classic.classicOnNormalizedV);
  const ConversionSummary range = summaryOf(scene, scene.range, ExtentChoice::kRange);
  EXPECT_EQ(range.d, 0.1);
  EXPECT_FALSE(range.classicOnNormalizedV);

  const UVRange huge{0, 0, -1.7e308, 1.7e308};
  EXPECT_TRUE(std::isinf(summaryOf(scene, huge, ExtentChoice::kRange).d));
  const UVRange flat{0, 0, 5, 5};
  EXPECT_TRUE(summaryOf(scene, flat, ExtentChoice::kRange).changesNothing);
}

}  // namespace
}  // namespace vemu::app
