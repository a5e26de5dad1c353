/*
 * Exports small models into a temporary folder, reads the files back and compares positions, UVs,
 * normals, indices, names and companion files with values worked out by hand or by a separate
 * conversion. A model goes through open, which loads it and fits its sphere, and then requestFor,
 * which turns that fit into an export request; a test edits the request where it needs pictures or
 * another format. The triangulation tests at the end write no file: they call
 * detail::triangulatePolygon on plain lists of points and check the index triples it returns.
 */
#include "core/shape_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "core/conversion.h"
#include "core/sphere_fit.h"
#include "core/texture_view.h"
#include "glb_reader.h"
#include "shape_fixtures.h"
#include "zark/shape_reader.h"

namespace vemu::app {
namespace {

using nlohmann::json;
using testing::floats;
using testing::Glb;
using testing::indices;
using testing::loadText;
using testing::readFile;
using testing::readGlb;
using testing::TempDir;
using Point = std::array<double, 3>;

// A model opened as convert opens it, with the sphere convert would take.
struct Opened {
  // The rows lead back to this shape's vertices: a conversion made through the rows is seen when
  // the shape is walked. The shape must therefore outlive the rows, and being declared first it is
  // destroyed last.
  ShapePtr shape;
  AttributeRows rows;
  SphereFit fit;
};

// Each step feeds the next: the rows come from the shape, the range from the rows, the sphere from
// both. V itself is not converted here; that is left to the export's passes or to convertSelected.
void open(std::string_view text, Opened& opened, const SphereOptions& options = {}) {
  opened.shape = loadText(text);
  FillAttributeList(opened.shape.get(), opened.rows);
  UVRange range;
  ComputeUVRange(opened.rows, range);
  opened.fit = fitSphere(opened.rows, range, options);
}

// passes is how often the export converts V: 1 matches one call of convertSelected, 0 writes V as
// the model has it. The units follow what the fit detected. No picture is set, so UVs in texel
// units are divided by a size taken from the data unless the test adds one.
ExportRequest requestFor(const Opened& opened, ExportFormat format, unsigned passes = 1) {
  ExportRequest request;
  request.format = format;
  request.sphere = opened.fit.sphere;
  request.passes = passes;
  request.units = uvUnitsFor(UvUnitsChoice::kAuto, opened.fit.units);
  request.texturedRange = opened.fit.texturedRange;
  request.generator = "Vemu test";
  return request;
}

// Every position and UV of the .glb against the model converted as the
// .suf conversion converts it, to the float's precision; every triangle
// counted.
TEST(ShapeExport, GlbHoldsTheSufConversionsPositionsAndUvs) {
  TempDir dir;
  const std::string text = std::string(testing::sphereLinearInHeight(6, 8));
  Opened exported, expected;
  open(text, exported);
  open(text, expected);
  // Only the second copy is converted beforehand. The first goes to exportShape untouched, because
  // the request's single pass converts it there; converting both would move the exported V twice.
  convertSelected(expected.rows, expected.fit.sphere, 1);

  const ExportResult result = exportShape(dir.file("globe.glb"), exported.shape.get(),
                                          exported.rows, requestFor(exported, ExportFormat::kGlb));
  ASSERT_TRUE(result.ok());
  const Glb glb = readGlb(readFile(dir.file("globe.glb")));

  EXPECT_EQ(glb.doc["asset"]["version"], "2.0");
  EXPECT_EQ(glb.doc["asset"]["generator"], "Vemu test");
  std::vector<float> positions, uvs;
  std::size_t triangles = 0;
  for (const json& mesh : glb.doc["meshes"]) {
    for (const json& primitive : mesh["primitives"]) {
      const auto p = floats(glb, primitive["attributes"]["POSITION"].get<std::size_t>());
      const auto t = floats(glb, primitive["attributes"]["TEXCOORD_0"].get<std::size_t>());
      positions.insert(positions.end(), p.begin(), p.end());
      uvs.insert(uvs.end(), t.begin(), t.end());
      triangles += indices(glb, primitive["indices"].get<std::size_t>()).size() / 3;
    }
  }
  std::size_t v = 0, expectedTriangles = 0;
  // A polygon of n vertices is cut into n - 2 triangles and one of fewer than three gives none.
  // The globe's 6 * 8 quads make 96, the quads that touch a pole included, although two of their
  // corners coincide.
  forEachPrimitive(expected.shape.get(), [&](TZARK_Primitive& prim) {
    std::size_t n = 0;
    for (const TZARK_Vertex* vertex = prim.Vertices; vertex != nullptr; vertex = vertex->Next) ++n;
    if (n >= 3) expectedTriangles += n - 2;
  });
  // Vertices are expected in the file's order, none merged. The model's Z points up and glTF's Y
  // does, so (X, Y, Z) becomes (X, Z, -Y); V is turned over because glTF counts it from the
  // picture's top. The arithmetic is done in double and narrowed once, which lets the floats be
  // compared exactly.
  forEachVertex(expected.shape.get(), [&](TZARK_Primitive&, TZARK_Vertex& vertex) {
    // Inside the lambda a failed ASSERT leaves only this call, not the test; it keeps the reads
    // below from running past the positions.
    ASSERT_LT(3 * v + 2, positions.size());
    EXPECT_EQ(positions[3 * v], static_cast<float>(vertex.X));
    EXPECT_EQ(positions[3 * v + 1], static_cast<float>(vertex.Z));
    EXPECT_EQ(positions[3 * v + 2], static_cast<float>(-vertex.Y));
    EXPECT_EQ(uvs[2 * v], static_cast<float>(vertex.U));
    EXPECT_EQ(uvs[2 * v + 1], static_cast<float>(1.0 - vertex.V));
    ++v;
  });
  // Equality here rules out surplus vertices, which the loop above would not notice.
  EXPECT_EQ(3 * v, positions.size());
  EXPECT_EQ(triangles, expectedTriangles);
  EXPECT_EQ(result.stats.triangles, expectedTriangles);
}

TEST(ShapeExport, PositionBoundsAreThoseOfTheFloatsWritten) {
  TempDir dir;
  Opened opened;
  open("obj suf a {\natr s\nprim poly (\n0.1 0.2 0.3\n1.1 -0.7 0.3\n0.3 0.9 2.7\n)\n}\n", opened);
  ASSERT_TRUE(exportShape(dir.file("a.glb"), opened.shape.get(), opened.rows,
                          requestFor(opened, ExportFormat::kGlb, 0))
                  .ok());
  const Glb glb = readGlb(readFile(dir.file("a.glb")));
  // The first accessor holds the positions. Normals or UVs follow if the vertices have them, then
  // the indices; the tests that read accessor 1 directly rely on this order.
  const json& position = glb.doc["accessors"][0];
  // The third value is -Y: Y runs from -0.7 to 0.9, so it runs from -0.9 to 0.7. The expected
  // numbers are floats widened to double, and 0.1F widened is not 0.1, so bounds taken from the
  // model's doubles would not match.
  EXPECT_EQ(position["min"], json({0.1F, 0.3F, -0.9F}));
  EXPECT_EQ(position["max"], json({1.1F, 2.7F, 0.7F}));
  // The points of a poly carry no normal, and none is made up for them.
  EXPECT_FALSE(glb.doc["meshes"][0]["primitives"][0]["attributes"].contains("NORMAL"));
  EXPECT_EQ(glb.doc["materials"][0]["doubleSided"], true);
}

// Texel units are divided by the picture's size, or without one by the
// size the texture check takes for the data (4 x 2 here).
TEST(ShapeExport, TexelUnitsAreDividedByThePictureSize) {
  struct Case {
    const char* name;
    int width, height;  // 0: no picture
    float u, v;         // TEXCOORD_0 of the corner (4, 2)
  };
  // clang-format off
  const Case cases[] = {
    // name             picture  TEXCOORD_0 of (4, 2)
    {"picture 8 x 8",   8, 8,    0.5F, 0.75F},
    {"picture 4 x 2",   4, 2,    1.0F, 0.0F},
    {"no picture",      0, 0,    1.0F, 0.0F},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Opened opened;
    open(testing::kTexelSquare, opened);
    ExportRequest request = requestFor(opened, ExportFormat::kGlb, 0);
    // Without this the table could pass or fail for the wrong reason: normalised UVs would not be
    // divided at all.
    ASSERT_EQ(request.units, UvUnits::kTexels);
    if (c.width > 0) {
      ExportPicture picture;
      picture.path = "p.png";
      // These bytes are just the PNG signature, with no picture size in them, so the divisor has
      // to come from the width and height below. For the corner (4, 2) on 8 x 8 that gives 4 / 8 =
      // 0.5 and 1 - 2 / 8 = 0.75.
      picture.bytes = "\x89PNG\r\n\x1a\n";
      picture.mimeType = "image/png";
      picture.width = c.width;
      picture.height = c.height;
      request.pictures.push_back(picture);
      // An index into pictures, so the picture must be in the list for 0 to mean anything.
      request.pictureForAll = 0;
    }
    ASSERT_TRUE(exportShape(dir.file("t.glb"), opened.shape.get(), opened.rows, request).ok());
    const Glb glb = readGlb(readFile(dir.file("t.glb")));
    const std::vector<float> uv = floats(glb, 1);
    // Four corners of two floats each; the corner (4, 2) is the third and starts at index 4.
    ASSERT_EQ(uv.size(), 8U);
    EXPECT_EQ(uv[4], c.u);  // the third corner
    EXPECT_EQ(uv[5], c.v);
    EXPECT_EQ(glb.doc.contains("images"), c.width > 0);
  }
}

TEST(ShapeExport, NormalsAreUnitAndAZeroNormalTakesTheFaces) {
  TempDir dir;
  Opened opened;
  // In the plane Z = 0, counter-clockwise seen from +Z: the face normal is
  // +Z, written +Y.
  open(R"(obj suf n {
atr s
prim shade (
  0 0 0  0 0 0
  1 0 0  3 0 4
  1 1 0  0 -2 0
)
}
)",
       opened);
  ASSERT_TRUE(exportShape(dir.file("n.glb"), opened.shape.get(), opened.rows,
                          requestFor(opened, ExportFormat::kGlb, 0))
                  .ok());
  const Glb glb = readGlb(readFile(dir.file("n.glb")));
  const std::vector<float> normals =
      floats(glb, glb.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"]);
  // The first normal is zero and takes the face's. (3, 0, 4) has length 5 and becomes (0.6, 0,
  // 0.8), written (0.6, 0.8, 0); (0, -2, 0) becomes (0, -1, 0), written (0, 0, 1). A negative zero
  // from turning Y over still compares equal to 0.
  const std::vector<float> expected = {0, 1, 0, 0.6F, 0.8F, 0, 0, 0, 1};
  EXPECT_EQ(normals, expected);
}

// Primitives before any atr get their own material, polygons of fewer than
// three vertices are left out and counted, and each kind of vertex within
// an attribute is a glTF primitive of its own.
TEST(ShapeExport, StructureFollowsObjectsAttributesAndKinds) {
  TempDir dir;
  Opened opened;
  open(R"(obj suf first {
prim poly (
  0 0 0
  1 0 0
  0 1 0
)
atr wall
prim uvpoly (
  0 0 0  0 0
  1 0 0  1 0
  0 1 0  0 1
)
prim poly (
  0 0 1
  1 0 1
  0 1 1
)
prim poly (
  0 0 0
  1 1 1
)
prim poly (
  5 5 5
)
}
obj suf)",
       opened);
  ExportRequest request = requestFor(opened, ExportFormat::kGlb, 0);
  const ExportResult result =
      exportShape(dir.file("s.glb"), opened.shape.get(), opened.rows, request);
  ASSERT_TRUE(result.ok());
  // The polygons of two points and of one point, both under wall.
  EXPECT_EQ(result.stats.leftOut, 2U);
  EXPECT_EQ(result.stats.triangles, 3U);
  const Glb glb = readGlb(readFile(dir.file("s.glb")));
  ASSERT_EQ(glb.doc["nodes"].size(), 2U);
  EXPECT_EQ(glb.doc["nodes"][0]["name"], "first");
  // An object without a name is called by its position, counted from 1. It keeps its node even
  // though it has nothing to draw.
  EXPECT_EQ(glb.doc["nodes"][1]["name"], "object 2");
  EXPECT_FALSE(glb.doc["nodes"][1].contains("mesh"));  // nothing of three vertices
  // The poly before any attribute, then wall's uvpoly and wall's poly. The two polygons left out
  // are of the last kind and add no primitive.
  EXPECT_EQ(glb.doc["meshes"][0]["primitives"].size(), 3U);
  std::vector<std::string> materials;
  for (const json& material : glb.doc["materials"]) materials.push_back(material["name"]);
  EXPECT_EQ(materials, (std::vector<std::string>{"no attribute", "wall"}));
}

TEST(ShapeExport, ShiftJisNamesAreWrittenAsUtf8) {
  TempDir dir;
  Opened opened;
  // "地球" in Shift-JIS for the object, "海" for the attribute.
  open("obj suf \x92\x6e\x8b\x85 {\natr \x8a\x43\nprim poly (\n0 0 0\n1 0 0\n0 1 0\n)\n}\n",
       opened);
  ASSERT_TRUE(exportShape(dir.file("j.glb"), opened.shape.get(), opened.rows,
                          requestFor(opened, ExportFormat::kGlb, 0))
                  .ok());
  const Glb glb = readGlb(readFile(dir.file("j.glb")));
  // glTF's JSON is UTF-8, so the model's Shift-JIS bytes could not be copied into it as they are.
  EXPECT_EQ(glb.doc["nodes"][0]["name"], "地球");
  EXPECT_EQ(glb.doc["materials"][0]["name"], "海");
}

// Indices take 16 bits up to 65535 vertices in a primitive, 32 beyond (the
// value 65535 itself is no index in 16 bits).
TEST(ShapeExport, IndicesWidenBeyondSixteenBits) {
  for (const std::size_t n : {std::size_t{65535}, std::size_t{65536}}) {
    SCOPED_TRACE(n);
    // The largest ordinate is 65535 squared, 4294836225, which a double holds exactly, so rounding
    // cannot bend the outline inwards.
    std::string text = "obj suf c {\natr s\nprim poly (\n";
    // Points of a parabola, convex exactly in integers.
    for (std::size_t i = 0; i < n; ++i)
      text += std::to_string(i) + " " + std::to_string(i * i) + " 0\n";
    text += ")\n}\n";
    TempDir dir;
    Opened opened;
    open(text, opened);
    ASSERT_TRUE(exportShape(dir.file("c.glb"), opened.shape.get(), opened.rows,
                            requestFor(opened, ExportFormat::kGlb, 0))
                    .ok());
    const Glb glb = readGlb(readFile(dir.file("c.glb")));
    // A poly has neither normals nor UVs, so the indices come right after the positions.
    const json& accessor = glb.doc["accessors"][1];
    // 5123 and 5125 are glTF's codes for unsigned 16-bit and 32-bit integers. With 65535 vertices
    // the highest index is 65534 and still fits; one vertex more needs 65535, which glTF keeps out
    // of 16-bit indices.
    EXPECT_EQ(accessor["componentType"], n <= 65535 ? 5123 : 5125);
    const std::vector<std::uint32_t> all = indices(glb, 1);
    ASSERT_EQ(all.size(), 3 * (n - 2));
    // The last vertex is reached, so no index wrapped around to a small value.
    EXPECT_EQ(*std::max_element(all.begin(), all.end()), n - 1);
  }
}

TEST(ShapeExport, GltfAndObjWriteTheirCompanionFiles) {
  TempDir dir;
  testing::writeFile(dir.file("grid.png"), "\x89PNG\r\n\x1a\n");
  // The folder has to exist first: the export reports a missing folder instead of making it. The
  // picture stays one level up, so that a relative path has to climb.
  std::filesystem::create_directories(dir.path() / "out");
  Opened opened;
  open(testing::kTwoHalves, opened);
  ExportRequest request = requestFor(opened, ExportFormat::kGltf, 0);
  ExportPicture picture;
  picture.path = dir.file("grid.png");
  // No bytes or type are given, since both formats written here name the picture's file instead of
  // holding its contents.
  picture.width = picture.height = 2;
  request.pictures.push_back(picture);
  request.pictureOfAttribute["left"] = 0;
  ASSERT_TRUE(exportShape(dir.file("out/h a.gltf"), opened.shape.get(), opened.rows, request).ok());
  const json doc = json::parse(readFile(dir.file("out/h a.gltf")));
  // The space is percent-encoded in the URI only; the file on disk keeps the plain name.
  EXPECT_EQ(doc["buffers"][0]["uri"], "h%20a.bin");
  EXPECT_EQ(doc["images"][0]["uri"], "../grid.png");
  EXPECT_EQ(std::filesystem::file_size(dir.file("out/h a.bin")),
            doc["buffers"][0]["byteLength"].get<std::size_t>());

  request.format = ExportFormat::kObj;
  ASSERT_TRUE(exportShape(dir.file("out/h.obj"), opened.shape.get(), opened.rows, request).ok());
  // OBJ keeps V upwards, so V 0 stays 0 here where glTF would have 1. Its indices start at 1 and
  // run on through the whole file, so the second quad begins at 5 instead of starting over.
  EXPECT_EQ(readFile(dir.file("out/h.obj")), R"(# Vemu test
mtllib h.mtl
o halves
v -1 0 1
vt 0 0
v 0 0 1
vt 0.5 0
v 0 0 -1
vt 0.5 1
v -1 0 -1
vt 0 1
usemtl left
f 1/1 2/2 3/3
f 1/1 3/3 4/4
v 0 0 1
vt 0.5 0.25
v 1 0 1
vt 1 0.25
v 1 0 -1
vt 1 0.5
v 0 0 -1
vt 0.5 0.5
usemtl right
f 5/5 6/6 7/7
f 5/5 7/7 8/8
)");
  const std::string mtl = readFile(dir.file("out/h.mtl"));
  EXPECT_NE(mtl.find("newmtl left\n"), std::string::npos) << mtl;
  EXPECT_NE(mtl.find("map_Kd ../grid.png\n"), std::string::npos) << mtl;
  EXPECT_NE(mtl.find("newmtl right\n"), std::string::npos) << mtl;
}

// Beyond the float's range a number is written as its largest value, and
// counted; a failed save leaves nothing behind.
TEST(ShapeExport, FarPointsAreClampedAndFailuresLeaveNothingBehind) {
  TempDir dir;
  Opened opened;
  // The first normal's components are 1e300, whose squares overflow a double: a length taken
  // straight from them would be infinite and the normal would vanish.
  open(
      "obj suf big {\natr s\nprim shade (\n0 0 0 1e300 1e300 0\n1e300 0 0 0 0 1\n0 1 0 0 0 "
      "1\n)\n}\n",
      opened);
  const ExportResult far = exportShape(dir.file("big.glb"), opened.shape.get(), opened.rows,
                                       requestFor(opened, ExportFormat::kGlb, 0));
  ASSERT_TRUE(far.ok());
  // Just the X of the second point. The huge normal is scaled to unit length and does not count as
  // clamped.
  EXPECT_EQ(far.stats.clamped, 1U);
  const Glb glb = readGlb(readFile(dir.file("big.glb")));
  EXPECT_EQ(glb.doc["accessors"][0]["max"][0], FLT_MAX);
  const std::vector<float> normals = floats(glb, 1);
  // The normal (1, 1, 0) scaled to unit length is written (0.707, 0, -0.707), Y going to the
  // negative third value.
  EXPECT_FLOAT_EQ(normals[0], static_cast<float>(std::sqrt(0.5)));
  EXPECT_FLOAT_EQ(normals[2], static_cast<float>(-std::sqrt(0.5)));
  // The folder must be empty before the failing save, or the check at the end would find this
  // file.
  std::filesystem::remove(dir.file("big.glb"));

  Opened square;
  open(testing::kOneSquare, square);
  const ExportResult missing = exportShape(dir.file("no/such/folder/s.obj"), square.shape.get(),
                                           square.rows, requestFor(square, ExportFormat::kObj, 0));
  EXPECT_EQ(missing.problem, ExportProblem::kSaveFailed);
  EXPECT_EQ(missing.why.cause, SaveFailureCause::kFolderMissing);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The triangles cover the polygon exactly once: their areas, all turning
// the polygon's way, add up to its area.
double signedArea2d(const std::vector<Point>& p, std::uint32_t a, std::uint32_t b,
                    std::uint32_t c) {
  // Half the cross product of the edges from a to b and from a to c, with Z ignored: (0,0), (1,0),
  // (0,1) give 0.5, and the same corners in the opposite order give -0.5.
  return ((p[b][0] - p[a][0]) * (p[c][1] - p[a][1]) - (p[b][1] - p[a][1]) * (p[c][0] - p[a][0])) /
         2.0;
}

TEST(Triangulation, CutsEveryPolygonIntoNMinusTwoTriangles) {
  struct Case {
    const char* name;
    std::vector<Point> points;
    bool concave;
    double area;  // in the XY plane, counter-clockwise positive; NaN: not checked
  };
  // An outline that crosses itself has no single area to cover, so those cases check the return
  // value and the number of triangles only.
  const double any = std::nan("");
  // clang-format off
  const Case cases[] = {
    // name                    points                                            ear-clipped  area
    {"triangle",               {{0,0,0},{1,0,0},{0,1,0}},                          false, 0.5},
    {"square",                 {{0,0,0},{1,0,0},{1,1,0},{0,1,0}},                  false, 1.0},
    {"square, clockwise",      {{0,0,0},{0,1,0},{1,1,0},{1,0,0}},                  false, -1.0},
    {"collinear point",        {{0,0,0},{1,0,0},{2,0,0},{2,1,0},{0,1,0}},          false, 2.0},
    {"L shape",                {{0,0,0},{2,0,0},{2,1,0},{1,1,0},{1,2,0},{0,2,0}},  true,  3.0},
    {"arrow, reflex at start", {{1,1,0},{0,2,0},{0,0,0},{2,0,0},{2,2,0}},          true,  3.0},
    {"L shape, clockwise",     {{0,0,0},{0,2,0},{1,2,0},{1,1,0},{2,1,0},{2,0,0}},  true,  -3.0},
    {"all on one line",        {{0,0,0},{1,0,0},{2,0,0},{3,0,0}},                  false, 0.0},
    {"bow tie, no area",       {{0,0,0},{1,1,0},{1,0,0},{0,1,0}},                  false, any},
    {"crossing, some area",    {{0,0,0},{2,2,0},{2,0,0},{0,1,0}},                  true,  any},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> triangles;
    EXPECT_EQ(detail::triangulatePolygon(c.points, triangles), c.concave);
    ASSERT_EQ(triangles.size(), 3 * (c.points.size() - 2));
    if (std::isnan(c.area)) continue;
    double total = 0.0;
    for (std::size_t t = 0; t < triangles.size(); t += 3) {
      const double area = signedArea2d(c.points, triangles[t], triangles[t + 1], triangles[t + 2]);
      // The sign is taken relative to the outline's own, so clockwise cases pass too; zero is
      // allowed for corners on one line. The total alone would not do: signed areas of a fan from
      // one corner add up to the outline's area even where a triangle turns over and overlaps
      // another.
      EXPECT_GE(area * (c.area < 0 ? -1.0 : 1.0), 0.0) << "triangle " << t / 3 << " turns over";
      total += area;
    }
    EXPECT_DOUBLE_EQ(total, c.area);
  }
}

// A large outline with a few dents: only the dents are tested against
// each ear, so this takes milliseconds, not minutes, and every triangle
// still turns the outline's way.
TEST(Triangulation, LargeOutlineWithDents) {
  constexpr std::size_t n = 20000;
  std::vector<Point> points;
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    // Every hundredth point is pulled in to half the radius, which makes 200 reflex corners among
    // 20000. Point 0 is one of them, so the outline starts on a dent.
    const double r = i % 100 == 0 ? 0.5 : 1.0;
    points.push_back({r * std::cos(angle), r * std::sin(angle), 0.0});
  }
  std::vector<std::uint32_t> triangles;
  EXPECT_TRUE(detail::triangulatePolygon(points, triangles));
  ASSERT_EQ(triangles.size(), 3 * (n - 2));
  for (std::size_t t = 0; t < triangles.size(); t += 3) {
    // An ASSERT stops at the first bad triangle instead of reporting up to 19998 of them.
    ASSERT_GE(signedArea2d(points, triangles[t], triangles[t + 1], triangles[t + 2]), 0.0);
  }
}

// A concave polygon not lying in a plane of the axes: cut on its best-fit
// plane, the outline stays concave.
TEST(Triangulation, WorksOnTheBestFitPlane) {
  // The L shape, tilted about the X axis by 60 degrees.
  const double c = 0.5, s = std::sqrt(3.0) / 2.0;
  std::vector<Point> points;
  for (const auto& [x, y] :
       std::vector<std::array<double, 2>>{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}) {
    // Y is turned by cosine 0.5 and sine 0.866, so (0, 2) becomes (0, 1, 1.732). Lengths and
    // angles in the outline's own plane stay the same.
    points.push_back({x, y * c, y * s});
  }
  std::vector<std::uint32_t> triangles;
  EXPECT_TRUE(detail::triangulatePolygon(points, triangles));
  ASSERT_EQ(triangles.size(), 12U);
  // No triangle joins the corner (2, 1) to (1, 2) or (0, 2), which would
  // fill the notch.
  for (std::size_t t = 0; t < triangles.size(); t += 3) {
    const std::set<std::uint32_t> corners(triangles.begin() + static_cast<std::ptrdiff_t>(t),
                                          triangles.begin() + static_cast<std::ptrdiff_t>(t) + 3);
    // Points 2, 4 and 5 are (2, 1), (1, 2) and (0, 2). The notch lies beyond the reflex corner 3
    // at (1, 1), and a line from 2 to either of the others runs through it.
    EXPECT_FALSE(corners.count(2) != 0 && corners.count(4) != 0);
    EXPECT_FALSE(corners.count(2) != 0 && corners.count(5) != 0);
  }
}

}  // namespace
}  // namespace vemu::app
