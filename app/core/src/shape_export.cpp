#include "core/shape_export.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/conversion.h"
#include "core/shift_jis.h"
#include "core/texture_view.h"

namespace vemu::app {

static_assert(std::endian::native == std::endian::little,
              "glTF's buffers are little-endian and are written as the floats lie in memory");

namespace {

namespace fs = std::filesystem;
using Point = std::array<double, 3>;

constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;
constexpr std::uint32_t kBinChunk = 0x004E4942;
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
// 65535 is the primitive-restart value of 16-bit indices, which glTF forbids
// as an index.
constexpr std::size_t kMaxShortVertices = 65535;

bool hasNormals(TZARK_PrimKind kind) { return kind == pkShade || kind == pkUVShade; }

std::size_t align4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

std::size_t vertexCount(const TZARK_Primitive& prim) {
  std::size_t n = 0;
  for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) ++n;
  return n;
}

// Newell's normal: the best-fit plane's normal of a polygon in any order of
// its points, with a length of twice its area.
Point newellNormal(const std::vector<Point>& points) {
  Point n{0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point& a = points[i];
    const Point& b = points[(i + 1) % points.size()];
    n[0] += (a[1] - b[1]) * (a[2] + b[2]);
    n[1] += (a[2] - b[2]) * (a[0] + b[0]);
    n[2] += (a[0] - b[0]) * (a[1] + b[1]);
  }
  return n;
}

// Written axes: (X, Y, Z) becomes (X, Z, -Y), a rotation, so windings and
// handedness stay as they were.
Point toYUp(double x, double y, double z) { return {x, z, -y}; }

bool fitsFloat(double value) { return std::fabs(value) <= FLT_MAX; }

// A number as glTF stores it: the nearest float, and beyond the float's
// range its largest value, so a file with far-flung points still loads.
float toFloat(double value) {
  return static_cast<float>(
      std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// A colour of its own for each attribute without a picture, the same on
// every run: from the name's bytes, light enough to show the shape's edges.
std::array<double, 3> plainColour(const std::string& name) {
  std::uint32_t hash = 2166136261U;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
  const double hue = static_cast<double>(hash % 360U);
  const double s = 0.45, l = 0.6;
  const double c = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
  const double h = hue / 60.0;
  const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  std::array<double, 3> rgb{};
  if (h < 1)
    rgb = {c, x, 0};
  else if (h < 2)
    rgb = {x, c, 0};
  else if (h < 3)
    rgb = {0, c, x};
  else if (h < 4)
    rgb = {0, x, c};
  else if (h < 5)
    rgb = {x, 0, c};
  else
    rgb = {c, 0, x};
  for (double& v : rgb) v += l - c / 2.0;
  return rgb;
}

struct Material {
  const TZARK_Attribute* attribute = nullptr;
  std::optional<std::size_t> picture;
  std::string name;  // UTF-8
  std::array<double, 3> colour{1.0, 1.0, 1.0};
};

// One glTF primitive: the polygons of one object, attribute and vertex kind,
// which share their vertex layout and material.
struct Group {
  const TZARK_Attribute* attribute = nullptr;
  TZARK_PrimKind kind = pkPoly;
  std::vector<const TZARK_Primitive*> prims;
  std::size_t vertices = 0;
  std::size_t triangles = 0;
  std::array<float, 3> min{FLT_MAX, FLT_MAX, FLT_MAX};
  std::array<float, 3> max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  UvPeriod period;
  std::size_t material = 0;
  // Where its data lies in the buffer.
  std::size_t vertexOffset = 0;
  std::size_t indexOffset = 0;

  [[nodiscard]] bool normals() const { return hasNormals(kind); }
  [[nodiscard]] bool uvs() const { return carriesUV(kind); }
  [[nodiscard]] std::size_t stride() const {
    return 12U + (normals() ? 12U : 0U) + (uvs() ? 8U : 0U);
  }
  [[nodiscard]] bool shortIndices() const { return vertices <= kMaxShortVertices; }
  [[nodiscard]] std::size_t indexBytes() const {
    return triangles * 3U * (shortIndices() ? 2U : 4U);
  }
};

struct ObjectPlan {
  std::string name;  // UTF-8
  std::vector<std::size_t> groups;
};

// Everything known before the first byte: the structure, the counts, the
// bounds and the buffer's layout, so the buffer is written once, straight
// from the model.
struct Plan {
  std::vector<ObjectPlan> objects;
  std::vector<Group> groups;
  std::vector<Material> materials;
  std::vector<std::size_t> pictureOffsets;  // glb: where each used picture lies in the buffer
  std::vector<bool> pictureUsed;
  std::size_t geometryBytes = 0;
  std::size_t bufferBytes = 0;
  ExportStats stats;
};

std::optional<std::size_t> pictureOf(const ExportRequest& request,
                                     const TZARK_Attribute* attribute) {
  if (attribute != nullptr) {
    const auto found = request.pictureOfAttribute.find(attribute->Name);
    if (found != request.pictureOfAttribute.end()) return found->second;
  }
  return request.pictureForAll;
}

std::size_t materialFor(Plan& plan, const ExportRequest& request, const TZARK_Attribute* attribute,
                        bool textured) {
  const std::optional<std::size_t> picture =
      textured ? pictureOf(request, attribute) : std::nullopt;
  for (std::size_t m = 0; m < plan.materials.size(); ++m) {
    if (plan.materials[m].attribute == attribute && plan.materials[m].picture == picture) return m;
  }
  Material material;
  material.attribute = attribute;
  material.picture = picture;
  const std::string bytes = attribute != nullptr ? attribute->Name : std::string();
  material.name = attribute != nullptr ? detail::exportName(bytes, "attribute") : "no attribute";
  // Polygons without U and V under an attribute that has a picture: the
  // picture cannot lie on them, so they get a plain material of their own.
  if (!picture && pictureOf(request, attribute)) material.name += " (untextured)";
  if (!picture) material.colour = plainColour(bytes);
  plan.materials.push_back(std::move(material));
  return plan.materials.size() - 1;
}

Plan makePlan(const TZARK_Object* shape, const ExportRequest& request) {
  Plan plan;
  plan.pictureUsed.assign(request.pictures.size(), false);
  std::size_t objectNumber = 0;
  for (const TZARK_Object* obj = shape; obj != nullptr; obj = obj->Next) {
    ++objectNumber;
    ObjectPlan object;
    object.name = detail::exportName(obj->Name, "object " + std::to_string(objectNumber));
    for (const TZARK_Primitive* prim = obj->Prims; prim != nullptr; prim = prim->Next) {
      const std::size_t n = vertexCount(*prim);
      if (n < 3) {
        ++plan.stats.leftOut;
        continue;
      }
      std::size_t g = 0;
      for (; g < object.groups.size(); ++g) {
        const Group& group = plan.groups[object.groups[g]];
        if (group.attribute == prim->Attribute && group.kind == prim->Kind) break;
      }
      if (g == object.groups.size()) {
        Group group;
        group.attribute = prim->Attribute;
        group.kind = prim->Kind;
        const std::optional<std::size_t> picture =
            group.uvs() ? pictureOf(request, prim->Attribute) : std::nullopt;
        if (picture) {
          plan.pictureUsed[*picture] = true;
          PixelImage size;
          size.width = request.pictures[*picture].width;
          size.height = request.pictures[*picture].height;
          group.period = uvPeriodFor(request.units, &size, request.texturedRange);
        } else if (group.uvs()) {
          group.period = uvPeriodFor(request.units, nullptr, request.texturedRange);
        }
        group.material = materialFor(plan, request, prim->Attribute, group.uvs());
        plan.groups.push_back(std::move(group));
        object.groups.push_back(plan.groups.size() - 1);
        g = object.groups.size() - 1;
      }
      Group& group = plan.groups[object.groups[g]];
      group.prims.push_back(prim);
      group.vertices += n;
      group.triangles += n - 2;
      ++plan.stats.polygons;
      plan.stats.triangles += n - 2;
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) {
        const Point p = toYUp(v->X, v->Y, v->Z);
        for (std::size_t a = 0; a < 3; ++a) {
          if (!fitsFloat(p[a])) ++plan.stats.clamped;
          const float f = toFloat(p[a]);
          group.min[a] = std::min(group.min[a], f);
          group.max[a] = std::max(group.max[a], f);
        }
        if (group.uvs()) {
          plan.stats.clamped += fitsFloat(v->U / group.period.u) ? 0U : 1U;
          plan.stats.clamped += fitsFloat(1.0 - v->V / group.period.v) ? 0U : 1U;
        }
      }
    }
    plan.objects.push_back(std::move(object));
  }
  std::size_t offset = 0;
  for (Group& group : plan.groups) {
    group.vertexOffset = offset;
    offset = align4(offset + group.vertices * group.stride());
    group.indexOffset = offset;
    offset = align4(offset + group.indexBytes());
  }
  plan.geometryBytes = offset;
  if (request.format == ExportFormat::kGlb) {
    plan.pictureOffsets.assign(request.pictures.size(), 0);
    for (std::size_t p = 0; p < request.pictures.size(); ++p) {
      if (!plan.pictureUsed[p]) continue;
      plan.pictureOffsets[p] = offset;
      offset = align4(offset + request.pictures[p].bytes.size());
    }
  }
  plan.bufferBytes = offset;
  plan.stats.objects = plan.objects.size();
  plan.stats.primitives = plan.groups.size();
  return plan;
}

// A URI reference to a file: the path's bytes, with every byte that a URI
// cannot hold as it is percent-encoded.
std::string uriOf(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) != 0 || std::strchr("-._~/", c) != nullptr) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[b >> 4U];
      uri += kHex[b & 15U];
    }
  }
  return uri;
}

// The picture's path as seen from the folder of `output`: relative, so the
// output and its picture can move together. Only where no relative path
// exists (the output's folder unknown) the absolute path is written.
std::string pathFromOutput(const std::string& picture, const std::string& output) {
  std::error_code ec;
  const fs::path absolutePicture = fs::absolute(picture, ec).lexically_normal();
  if (ec) return picture;
  const fs::path folder = fs::absolute(output, ec).lexically_normal().parent_path();
  if (ec) return absolutePicture.string();
  const fs::path relative = absolutePicture.lexically_relative(folder);
  return relative.empty() ? absolutePicture.string() : relative.generic_string();
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

nlohmann::json makeJson(const Plan& plan, const ExportRequest& request, const std::string& output) {
  using nlohmann::json;
  json doc;
  doc["asset"] = {{"version", "2.0"}, {"generator", request.generator}};
  json nodes = json::array();
  json meshes = json::array();
  json accessors = json::array();
  json views = json::array();
  std::vector<std::size_t> rootNodes;
  for (const ObjectPlan& object : plan.objects) {
    json node = {{"name", object.name}};
    if (!object.groups.empty()) {
      json primitives = json::array();
      for (const std::size_t g : object.groups) {
        const Group& group = plan.groups[g];
        const std::size_t vertexView = views.size();
        views.push_back({{"buffer", 0},
                         {"byteOffset", group.vertexOffset},
                         {"byteLength", group.vertices * group.stride()},
                         {"byteStride", group.stride()},
                         {"target", kArrayBuffer}});
        views.push_back({{"buffer", 0},
                         {"byteOffset", group.indexOffset},
                         {"byteLength", group.indexBytes()},
                         {"target", kElementArrayBuffer}});
        json attributes;
        attributes["POSITION"] = accessors.size();
        accessors.push_back({{"bufferView", vertexView},
                             {"componentType", kFloat},
                             {"count", group.vertices},
                             {"type", "VEC3"},
                             {"min", group.min},
                             {"max", group.max}});
        std::size_t offset = 12;
        if (group.normals()) {
          attributes["NORMAL"] = accessors.size();
          accessors.push_back({{"bufferView", vertexView},
                               {"byteOffset", offset},
                               {"componentType", kFloat},
                               {"count", group.vertices},
                               {"type", "VEC3"}});
          offset += 12;
        }
        if (group.uvs()) {
          attributes["TEXCOORD_0"] = accessors.size();
          accessors.push_back({{"bufferView", vertexView},
                               {"byteOffset", offset},
                               {"componentType", kFloat},
                               {"count", group.vertices},
                               {"type", "VEC2"}});
        }
        const std::size_t indices = accessors.size();
        accessors.push_back(
            {{"bufferView", vertexView + 1},
             {"componentType", group.shortIndices() ? kUnsignedShort : kUnsignedInt},
             {"count", group.triangles * 3},
             {"type", "SCALAR"}});
        primitives.push_back({{"attributes", attributes},
                              {"indices", indices},
                              {"material", group.material},
                              {"mode", 4}});
      }
      node["mesh"] = meshes.size();
      meshes.push_back({{"name", object.name}, {"primitives", primitives}});
    }
    rootNodes.push_back(nodes.size());
    nodes.push_back(node);
  }
  // Pictures: only those a material shows, numbered as they come.
  std::vector<std::optional<std::size_t>> textureOfPicture(request.pictures.size());
  json images = json::array();
  json textures = json::array();
  json materials = json::array();
  for (const Material& material : plan.materials) {
    json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
    if (material.picture) {
      const std::size_t p = *material.picture;
      if (!textureOfPicture[p]) {
        const ExportPicture& picture = request.pictures[p];
        if (request.format == ExportFormat::kGlb) {
          images.push_back({{"bufferView", views.size()}, {"mimeType", picture.mimeType}});
          views.push_back({{"buffer", 0},
                           {"byteOffset", plan.pictureOffsets[p]},
                           {"byteLength", picture.bytes.size()}});
        } else {
          images.push_back({{"uri", uriOf(pathFromOutput(picture.path, output))}});
        }
        textureOfPicture[p] = textures.size();
        textures.push_back({{"source", images.size() - 1}, {"sampler", 0}});
      }
      pbr["baseColorTexture"] = {{"index", *textureOfPicture[p]}};
    } else {
      pbr["baseColorFactor"] = {material.colour[0], material.colour[1], material.colour[2], 1.0};
    }
    materials.push_back(
        {{"name", material.name}, {"doubleSided", true}, {"pbrMetallicRoughness", pbr}});
  }
  doc["scene"] = 0;
  doc["scenes"] = json::array({{{"nodes", rootNodes}}});
  doc["nodes"] = nodes;
  if (!meshes.empty()) doc["meshes"] = meshes;
  if (!materials.empty()) doc["materials"] = materials;
  if (!accessors.empty()) doc["accessors"] = accessors;
  if (!views.empty()) doc["bufferViews"] = views;
  if (plan.bufferBytes > 0) {
    json buffer = {{"byteLength", plan.bufferBytes}};
    if (request.format == ExportFormat::kGltf) {
      buffer["uri"] = uriOf(fileNameOf(companionPathOf(output, ExportFormat::kGltf)));
    }
    doc["buffers"] = json::array({buffer});
  }
  if (!images.empty()) {
    doc["images"] = images;
    doc["textures"] = textures;
    // Repeat in both directions, as the texture check repeats the picture
    // outside one period of U and V.
    doc["samplers"] = json::array({{{"wrapS", 10497}, {"wrapT", 10497}}});
  }
  return doc;
}

// Bytes gathered into a block before they reach the sink, so the sink sees
// few large writes however small each value is.
class BlockWriter {
 public:
  explicit BlockWriter(vemu::detail::ShapeTextSink& sink) : sink_(sink) { block_.reserve(kSize); }
  bool put(const void* data, std::size_t size) {
    if (block_.size() + size > kSize && !flush()) return false;
    if (size > kSize) return sink_.write(static_cast<const char*>(data), size);
    block_.append(static_cast<const char*>(data), size);
    return true;
  }
  bool put(std::string_view text) { return put(text.data(), text.size()); }
  bool putU32(std::uint32_t value) { return put(&value, sizeof value); }
  bool pad(std::size_t written, char fill) {
    for (std::size_t n = written; n % 4 != 0; ++n) {
      if (!put(&fill, 1)) return false;
    }
    return true;
  }
  bool flush() {
    if (block_.empty()) return true;
    const bool ok = sink_.write(block_.data(), block_.size());
    block_.clear();
    return ok;
  }

 private:
  static constexpr std::size_t kSize = 1U << 16U;
  vemu::detail::ShapeTextSink& sink_;
  std::string block_;
};

// The polygon's points as they are written, for triangulation and face normals.
void gatherPoints(const TZARK_Primitive& prim, std::vector<Point>& points) {
  points.clear();
  for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) {
    points.push_back(toYUp(v->X, v->Y, v->Z));
  }
}

// Scaled by its largest component first, so that neither a huge nor a tiny
// vector overflows or vanishes on the way.
Point unitOr(const Point& n, const Point& fallback) {
  const double largest = std::max({std::fabs(n[0]), std::fabs(n[1]), std::fabs(n[2])});
  if (!(largest > 0.0) || !std::isfinite(largest)) return fallback;
  const Point m{n[0] / largest, n[1] / largest, n[2] / largest};
  const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  return {m[0] / length, m[1] / length, m[2] / length};
}

// The normal a vertex is written with: its own, unit length; the polygon's
// where its own has no direction.
Point normalOf(const TZARK_Vertex& v, const TZARK_Primitive& prim, std::vector<Point>& points,
               std::optional<Point>& face) {
  const Point own = unitOr(toYUp(v.NX, v.NY, v.NZ), {0.0, 0.0, 0.0});
  if (own != Point{0.0, 0.0, 0.0}) return own;
  if (!face) {
    gatherPoints(prim, points);
    face = unitOr(newellNormal(points), {0.0, 1.0, 0.0});
  }
  return *face;
}

// The whole binary buffer, straight from the model into `out`.
bool writeBuffer(const Plan& plan, const ExportRequest& request, BlockWriter& out,
                 std::size_t& concave) {
  std::size_t written = 0;
  std::vector<Point> points;
  std::vector<std::uint32_t> triangles;
  for (const Group& group : plan.groups) {
    for (const TZARK_Primitive* prim : group.prims) {
      std::optional<Point> face;
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) {
        std::array<float, 8> values{};
        std::size_t count = 0;
        for (const double c : toYUp(v->X, v->Y, v->Z)) values[count++] = toFloat(c);
        if (group.normals()) {
          for (const double c : normalOf(*v, *prim, points, face)) {
            values[count++] = static_cast<float>(c);
          }
        }
        if (group.uvs()) {
          values[count++] = toFloat(v->U / group.period.u);
          values[count++] = toFloat(1.0 - v->V / group.period.v);
        }
        if (!out.put(values.data(), count * sizeof(float))) return false;
      }
    }
    written += group.vertices * group.stride();
    if (!out.pad(written, '\0')) return false;
    written = align4(written);
    std::uint32_t base = 0;
    for (const TZARK_Primitive* prim : group.prims) {
      gatherPoints(*prim, points);
      triangles.clear();
      if (detail::triangulatePolygon(points, triangles)) ++concave;
      for (const std::uint32_t i : triangles) {
        const std::uint32_t value = base + i;
        if (group.shortIndices()) {
          const auto shortValue = static_cast<std::uint16_t>(value);
          if (!out.put(&shortValue, sizeof shortValue)) return false;
        } else if (!out.putU32(value)) {
          return false;
        }
      }
      base += static_cast<std::uint32_t>(points.size());
    }
    written += group.indexBytes();
    if (!out.pad(written, '\0')) return false;
    written = align4(written);
  }
  if (request.format == ExportFormat::kGlb) {
    for (std::size_t p = 0; p < request.pictures.size(); ++p) {
      if (!plan.pictureUsed[p]) continue;
      if (!out.put(request.pictures[p].bytes)) return false;
      written += request.pictures[p].bytes.size();
      if (!out.pad(written, '\0')) return false;
      written = align4(written);
    }
  }
  return true;
}

class GlbText final : public vemu::detail::TextProducer {
 public:
  GlbText(const Plan& plan, const ExportRequest& request, const std::string& output)
      : plan_(plan), request_(request), output_(output) {}
  bool produce(vemu::detail::ShapeTextSink& sink) override {
    const std::string json = makeJson(plan_, request_, output_).dump();
    const std::size_t jsonBytes = align4(json.size());
    const bool hasBin = plan_.bufferBytes > 0;
    const std::size_t total = 12 + 8 + jsonBytes + (hasBin ? 8 + plan_.bufferBytes : 0);
    BlockWriter out(sink);
    if (!out.putU32(kGlbMagic) || !out.putU32(2) ||
        !out.putU32(static_cast<std::uint32_t>(total)) ||
        !out.putU32(static_cast<std::uint32_t>(jsonBytes)) || !out.putU32(kJsonChunk) ||
        !out.put(json) || !out.pad(json.size(), ' ')) {
      return false;
    }
    if (hasBin) {
      if (!out.putU32(static_cast<std::uint32_t>(plan_.bufferBytes)) || !out.putU32(kBinChunk) ||
          !writeBuffer(plan_, request_, out, concave)) {
        return false;
      }
    }
    return out.flush();
  }

  std::size_t concave = 0;  // polygons cut by ear clipping

 private:
  const Plan& plan_;
  const ExportRequest& request_;
  const std::string& output_;
};

class GltfText final : public vemu::detail::TextProducer {
 public:
  GltfText(const Plan& plan, const ExportRequest& request, const std::string& output)
      : plan_(plan), request_(request), output_(output) {}
  bool produce(vemu::detail::ShapeTextSink& sink) override {
    const std::string json = makeJson(plan_, request_, output_).dump(1) + '\n';
    return sink.write(json.data(), json.size());
  }

 private:
  const Plan& plan_;
  const ExportRequest& request_;
  const std::string& output_;
};

class BinText final : public vemu::detail::TextProducer {
 public:
  BinText(const Plan& plan, const ExportRequest& request) : plan_(plan), request_(request) {}
  bool produce(vemu::detail::ShapeTextSink& sink) override {
    BlockWriter out(sink);
    return writeBuffer(plan_, request_, out, concave) && out.flush();
  }

  std::size_t concave = 0;  // polygons cut by ear clipping

 private:
  const Plan& plan_;
  const ExportRequest& request_;
};

// Numbers in OBJ and MTL: the shortest text that reads back as the same
// double, never touched by the locale.
void putNumber(std::string& line, double value) {
  std::array<char, 32> text{};
  const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
  line += ' ';
  line.append(text.data(), end);
}

// OBJ and MTL names end at white space: each run of white space or control
// bytes becomes one '_'.
std::string objName(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    out += b <= 0x20 || b == 0x7F ? '_' : c;
  }
  return out.empty() ? "_" : out;
}

std::vector<std::string> objMaterialNames(const Plan& plan) {
  std::vector<std::string> names;
  for (const Material& material : plan.materials) {
    std::string name = objName(material.name);
    std::string unique = name;
    for (int n = 2; std::find(names.begin(), names.end(), unique) != names.end(); ++n) {
      unique = name + "_" + std::to_string(n);
    }
    names.push_back(unique);
  }
  return names;
}

class ObjText final : public vemu::detail::TextProducer {
 public:
  ObjText(const Plan& plan, const ExportRequest& request, const std::string& output)
      : plan_(plan), request_(request), output_(output) {}
  bool produce(vemu::detail::ShapeTextSink& sink) override {
    const std::vector<std::string> materials = objMaterialNames(plan_);
    BlockWriter out(sink);
    std::string line = "# " + request_.generator + "\nmtllib " +
                       fileNameOf(companionPathOf(output_, ExportFormat::kObj)) + "\n";
    std::size_t positions = 0, uvs = 0, normals = 0;
    std::vector<Point> points;
    std::vector<std::uint32_t> triangles;
    for (const ObjectPlan& object : plan_.objects) {
      line += "o " + objName(object.name) + "\n";
      for (const std::size_t g : object.groups) {
        const Group& group = plan_.groups[g];
        for (const TZARK_Primitive* prim : group.prims) {
          std::optional<Point> face;
          for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) {
            line += 'v';
            for (const double c : toYUp(v->X, v->Y, v->Z)) putNumber(line, c);
            line += '\n';
            if (group.uvs()) {
              // OBJ's picture origin is its bottom-left corner, as Vemu's is.
              line += "vt";
              putNumber(line, v->U / group.period.u);
              putNumber(line, v->V / group.period.v);
              line += '\n';
            }
            if (group.normals()) {
              line += "vn";
              for (const double c : normalOf(*v, *prim, points, face)) putNumber(line, c);
              line += '\n';
            }
            if (line.size() > 4096) {
              if (!out.put(line)) return false;
              line.clear();
            }
          }
        }
        line += "usemtl " + materials[group.material] + "\n";
        for (const TZARK_Primitive* prim : group.prims) {
          gatherPoints(*prim, points);
          triangles.clear();
          if (detail::triangulatePolygon(points, triangles)) ++concave;
          for (std::size_t t = 0; t < triangles.size(); t += 3) {
            line += 'f';
            for (std::size_t k = 0; k < 3; ++k) {
              const std::string p = std::to_string(positions + triangles[t + k] + 1);
              line += ' ' + p;
              if (group.uvs()) line += '/' + std::to_string(uvs + triangles[t + k] + 1);
              if (group.normals()) {
                line += (group.uvs() ? "/" : "//") + std::to_string(normals + triangles[t + k] + 1);
              }
            }
            line += '\n';
          }
          positions += points.size();
          if (group.uvs()) uvs += points.size();
          if (group.normals()) normals += points.size();
          if (line.size() > 4096) {
            if (!out.put(line)) return false;
            line.clear();
          }
        }
      }
    }
    return out.put(line) && out.flush();
  }

  std::size_t concave = 0;  // polygons cut by ear clipping

 private:
  const Plan& plan_;
  const ExportRequest& request_;
  const std::string& output_;
};

class MtlText final : public vemu::detail::TextProducer {
 public:
  MtlText(const Plan& plan, const ExportRequest& request, const std::string& output)
      : plan_(plan), request_(request), output_(output) {}
  bool produce(vemu::detail::ShapeTextSink& sink) override {
    const std::vector<std::string> names = objMaterialNames(plan_);
    std::string text = "# " + request_.generator + "\n";
    for (std::size_t m = 0; m < plan_.materials.size(); ++m) {
      const Material& material = plan_.materials[m];
      text += "\nnewmtl " + names[m] + "\nKd";
      for (const double c : material.colour) putNumber(text, c);
      text += "\nd 1\nillum 1\n";
      if (material.picture) {
        text +=
            "map_Kd " + pathFromOutput(request_.pictures[*material.picture].path, output_) + "\n";
      }
    }
    return sink.write(text.data(), text.size());
  }

 private:
  const Plan& plan_;
  const ExportRequest& request_;
  const std::string& output_;
};

// 2D cross product of (b - a) and (c - b).
double turn(const std::array<double, 2>& a, const std::array<double, 2>& b,
            const std::array<double, 2>& c) {
  return (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
}

double area2(const std::array<double, 2>& a, const std::array<double, 2>& b,
             const std::array<double, 2>& c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

bool insideTriangle(const std::array<double, 2>& p, const std::array<double, 2>& a,
                    const std::array<double, 2>& b, const std::array<double, 2>& c) {
  return area2(a, b, p) >= 0.0 && area2(b, c, p) >= 0.0 && area2(c, a, p) >= 0.0;
}

void fan(std::size_t n, std::vector<std::uint32_t>& triangles) {
  for (std::size_t i = 1; i + 1 < n; ++i) {
    triangles.insert(triangles.end(),
                     {0U, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)});
  }
}

}  // namespace

namespace detail {

bool triangulatePolygon(const std::vector<Point>& points, std::vector<std::uint32_t>& triangles) {
  const std::size_t n = points.size();
  if (n < 3) return false;
  if (n == 3) {
    fan(n, triangles);
    return false;
  }
  // The plane: drop the axis the normal leans on most, and turn the outline
  // counter-clockwise in the two that remain.
  const Point normal = newellNormal(points);
  std::size_t drop = 0;
  for (std::size_t a = 1; a < 3; ++a) {
    if (std::fabs(normal[a]) > std::fabs(normal[drop])) drop = a;
  }
  if (!(std::fabs(normal[drop]) > 0.0) || !std::isfinite(normal[drop])) {
    fan(n, triangles);  // no area: nothing can show concave
    return false;
  }
  const std::size_t u = (drop + 1) % 3;
  const std::size_t w = (drop + 2) % 3;
  const double sign = normal[drop] > 0.0 ? 1.0 : -1.0;
  std::vector<std::array<double, 2>> flat(n);
  for (std::size_t i = 0; i < n; ++i) flat[i] = {points[i][u], sign * points[i][w]};
  bool convex = true;
  for (std::size_t i = 0; i < n && convex; ++i) {
    convex = turn(flat[i], flat[(i + 1) % n], flat[(i + 2) % n]) >= 0.0;
  }
  if (convex) {
    fan(n, triangles);
    return false;
  }
  std::vector<std::uint32_t> left(n);
  for (std::size_t i = 0; i < n; ++i) left[i] = static_cast<std::uint32_t>(i);
  // Only a corner that turns the other way (or not at all) can lie inside an
  // ear when any corner does, and cutting ears never makes one: testing
  // those alone keeps a large, nearly convex outline fast.
  std::vector<std::uint32_t> reflex;
  for (std::size_t k = 0; k < n; ++k) {
    if (turn(flat[(k + n - 1) % n], flat[k], flat[(k + 1) % n]) <= 0.0) {
      reflex.push_back(static_cast<std::uint32_t>(k));
    }
  }
  std::vector<bool> removed(n, false);
  // Walks round the outline cutting ears; a full round without one means the
  // outline crosses itself, and ends the walk, so this ends on any input.
  std::size_t i = 0, misses = 0;
  while (left.size() > 3 && misses < left.size()) {
    i %= left.size();
    const std::uint32_t a = left[(i + left.size() - 1) % left.size()];
    const std::uint32_t b = left[i];
    const std::uint32_t c = left[(i + 1) % left.size()];
    bool ear = area2(flat[a], flat[b], flat[c]) > 0.0;
    for (std::size_t k = 0; ear && k < reflex.size(); ++k) {
      const std::uint32_t p = reflex[k];
      if (removed[p] || p == a || p == b || p == c || flat[p] == flat[a] || flat[p] == flat[b] ||
          flat[p] == flat[c]) {
        continue;
      }
      ear = !insideTriangle(flat[p], flat[a], flat[b], flat[c]);
    }
    if (!ear) {
      ++i;
      ++misses;
      continue;
    }
    triangles.insert(triangles.end(), {a, b, c});
    removed[b] = true;
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
    // The corner before the cut may have become an ear.
    i = i + left.size() - 1;
    misses = 0;
  }
  // What no ear could be cut from (it crosses itself): a fan.
  for (std::size_t k = 1; k + 1 < left.size(); ++k) {
    triangles.insert(triangles.end(), {left[0], left[k], left[k + 1]});
  }
  return true;
}

std::string exportName(const std::string& bytes, const std::string& fallback) {
  return bytes.empty() ? fallback : shiftJisToUtf8(bytes);
}

}  // namespace detail

std::optional<ExportFormat> exportFormatOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return {};
  std::string extension(path.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "glb") return ExportFormat::kGlb;
  if (extension == "gltf") return ExportFormat::kGltf;
  if (extension == "obj") return ExportFormat::kObj;
  return {};
}

std::string pictureMimeType(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  return {};
}

ExportPictureProblem readExportPictureBytes(ExportFormat format, const PngEncoder& encodePng,
                                            ExportPicture& picture) {
  if (format == ExportFormat::kObj) return ExportPictureProblem::kNone;
  std::string bytes;
  {
    std::ifstream in(picture.path, std::ios::binary);
    if (!in) return ExportPictureProblem::kUnreadable;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return ExportPictureProblem::kUnreadable;
  }
  picture.mimeType = pictureMimeType(bytes);
  if (picture.mimeType.empty()) {
    if (format == ExportFormat::kGltf) return ExportPictureProblem::kNotPngOrJpeg;
    if (!encodePng || !encodePng(bytes)) return ExportPictureProblem::kNotConverted;
    picture.mimeType = "image/png";
  }
  if (format == ExportFormat::kGlb) picture.bytes = std::move(bytes);
  return ExportPictureProblem::kNone;
}

std::string companionPathOf(const std::string& path, ExportFormat format) {
  if (format == ExportFormat::kGlb) return {};
  fs::path companion(path);
  companion.replace_extension(format == ExportFormat::kGltf ? ".bin" : ".mtl");
  return companion.string();
}

ExportResult exportShape(const std::string& path, const TZARK_Object* shape,
                         const AttributeRows& list, const AttributeRowIndex& index,
                         const ExportRequest& request, SaveGroup* group, std::size_t groupTag) {
  if (request.passes > 0) convertSelected(list, index, request.sphere, request.passes);
  const Plan plan = makePlan(shape, request);
  ExportResult result;
  result.stats = plan.stats;
  SaveGroup own;
  SaveGroup& files = group != nullptr ? *group : own;
  const auto add = [&](const std::string& target, vemu::detail::TextProducer& text) {
    if (files.add(groupTag, target, text, result.why)) return true;
    result.problem = ExportProblem::kSaveFailed;
    result.failedPath = target;
    files.drop(groupTag);
    return false;
  };
  bool added = false;
  switch (request.format) {
    case ExportFormat::kGlb: {
      GlbText glb(plan, request, path);
      added = add(path, glb);
      result.stats.concave = glb.concave;
      break;
    }
    case ExportFormat::kGltf: {
      GltfText json(plan, request, path);
      BinText bin(plan, request);
      added = add(path, json) &&
              (plan.bufferBytes == 0 || add(companionPathOf(path, ExportFormat::kGltf), bin));
      result.stats.concave = bin.concave;
      break;
    }
    case ExportFormat::kObj: {
      ObjText obj(plan, request, path);
      MtlText mtl(plan, request, path);
      added = add(path, obj) && add(companionPathOf(path, ExportFormat::kObj), mtl);
      result.stats.concave = obj.concave;
      break;
    }
  }
  if (!added) return result;
  if (group != nullptr) return result;
  for (const SaveGroup::Result& saved : own.commit()) {
    if (!saved.saved && result.ok()) {
      result.problem = ExportProblem::kSaveFailed;
      result.why = saved.why;
      result.failedPath = path;
    }
  }
  return result;
}

ExportResult writeGlb(const TZARK_Object* shape, const ExportRequest& request,
                      vemu::detail::ShapeTextSink& sink) {
  const Plan plan = makePlan(shape, request);
  ExportResult result;
  result.stats = plan.stats;
  const std::string output = "-";
  GlbText glb(plan, request, output);
  if (!glb.produce(sink)) result.problem = ExportProblem::kSinkFailed;
  result.stats.concave = glb.concave;
  return result;
}

}  // namespace vemu::app
