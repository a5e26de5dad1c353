#pragma once

// The first walk of an export: the structure (objects, and their polygons
// grouped by attribute and vertex kind), the materials, the counts, the
// bounds and the buffer's layout.

#include <array>
#include <cfloat>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/shape_export.h"
#include "core/texture_view.h"
#include "zark/shape_model.h"

namespace vemu::app::exporter {

// 65535 is the primitive-restart value of 16-bit indices, which glTF forbids
// as an index.
constexpr std::size_t kMaxShortVertices = 65535;

inline bool hasNormals(TZARK_PrimKind kind) { return kind == pkShade || kind == pkUVShade; }

inline std::size_t align4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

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

// Walks `shape` once and lays out everything the writers need.
Plan makePlan(const TZARK_Object* shape, const ExportRequest& request);

}  // namespace vemu::app::exporter
