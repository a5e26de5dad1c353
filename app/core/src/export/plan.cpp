/*
 * Walks the model once, sorting each object's polygons into groups by attribute and kind while
 * summing counts, bounds and materials. Buffer offsets follow in a second pass over the groups,
 * since they depend on the final counts. The plan refers to groups, materials and pictures by
 * index, but keeps pointers to the model's polygons and attributes, so the model must outlive it.
 */
#include "export/plan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "core/shift_jis.h"
#include "export/geometry.h"

namespace vemu::app::exporter {

namespace {

std::size_t vertexCount(const TZARK_Primitive& prim) {
  std::size_t n = 0;
  for (const TZARK_Vertex* v = prim.Vertices; v != nullptr; v = v->Next) ++n;
  return n;
}

// A colour of its own for each attribute without a picture, the same on
// every run: from the name's bytes, light enough to show the shape's edges.
std::array<double, 3> plainColour(const std::string& name) {
  std::uint32_t hash = 2166136261U;
  // The unsigned cast gives the same hash whether char is signed or not, and the 32-bit product
  // simply wraps. An empty name leaves the start value, so it too has a fixed colour.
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
  // Lifts the channels into the range 0.42 to 0.78. For hue 90, c is 0.36 and x is 0.18, so {0.18,
  // 0.36, 0} becomes {0.60, 0.78, 0.42}.
  for (double& v : rgb) v += l - c / 2.0;
  return rgb;
}

// An entry under the attribute's raw name bytes wins over the picture for all, which also serves
// polygons without an attribute.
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
    // Attributes are compared by address, so two with the same name keep separate materials. One
    // attribute has at most two: with its picture and without.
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

}  // namespace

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
      // Skipped before a group is looked up, so no group is ever empty and its bounds always come
      // from real vertices. An object may still end up with no groups.
      if (n < 3) {
        ++plan.stats.leftOut;
        continue;
      }
      std::size_t g = 0;
      // Only this object's groups are searched, so the same attribute in another object starts a
      // new group. They are held as indices because growing plan.groups can move its elements.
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
      // Both the fan and ear clipping turn n corners into n - 2 triangles, so the index size is
      // known here without cutting anything: a pentagon counts 3.
      group.triangles += n - 2;
      ++plan.stats.polygons;
      plan.stats.triangles += n - 2;
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) {
        const Point p = toYUp(v->X, v->Y, v->Z);
        for (std::size_t a = 0; a < 3; ++a) {
          if (!fitsFloat(p[a])) ++plan.stats.clamped;
          // The bounds use the converted float, because glTF stores positions as floats and a
          // bound taken from the double could differ after rounding.
          const float f = toFloat(p[a]);
          group.min[a] = std::min(group.min[a], f);
          group.max[a] = std::max(group.max[a], f);
        }
        if (group.uvs()) {
          plan.stats.clamped += fitsFloat(v->U / group.period.u) ? 0U : 1U;
          // glTF measures V down from the picture's top edge, so the flipped value is the one
          // tested.
          plan.stats.clamped += fitsFloat(1.0 - v->V / group.period.v) ? 0U : 1U;
        }
      }
    }
    plan.objects.push_back(std::move(object));
  }
  std::size_t offset = 0;
  for (Group& group : plan.groups) {
    group.vertexOffset = offset;
    // Three vertices with positions only take bytes 0 to 35, and their three 2-byte indices start
    // at 36 and end at 42, so the next group starts at 44. Strides are multiples of 4, so only
    // short indices ever need padding.
    offset = align4(offset + group.vertices * group.stride());
    group.indexOffset = offset;
    offset = align4(offset + group.indexBytes());
  }
  plan.geometryBytes = offset;
  if (request.format == ExportFormat::kGlb) {
    plan.pictureOffsets.assign(request.pictures.size(), 0);
    for (std::size_t p = 0; p < request.pictures.size(); ++p) {
      // Pictures follow the geometry in a GLB. An unused one takes no space and keeps offset 0; in
      // other formats pictureOffsets stays empty and must not be indexed.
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

}  // namespace vemu::app::exporter

namespace vemu::app::detail {

// The fallback is returned unconverted, so it must already be UTF-8.
std::string exportName(const std::string& bytes, const std::string& fallback) {
  return bytes.empty() ? fallback : shiftJisToUtf8(bytes);
}

}  // namespace vemu::app::detail
