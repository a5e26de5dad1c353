/*
 * Streams the model into the binary buffer group by group: interleaved vertices first, then
 * triangle indices, and for .glb the used pictures at the end. Nothing here records where a part
 * begins; the JSON takes its offsets from the same plan, so order, sizes and padding must match
 * what the plan computed. `written` follows the position from the plan's sizes, and a failed put
 * or pad ends the walk with false. `concave` is only added to, so its starting value is the
 * caller's.
 */
#include "export/buffer_writer.h"

#include <array>
#include <bit>
#include <optional>
#include <vector>

#include "export/geometry.h"

namespace vemu::app::exporter {

static_assert(std::endian::native == std::endian::little,
              "glTF's buffers are little-endian and are written as the floats lie in memory");

bool writeBuffer(const Plan& plan, const ExportRequest& request, BlockWriter& out,
                 std::size_t& concave) {
  std::size_t written = 0;
  std::vector<Point> points;
  std::vector<std::uint32_t> triangles;
  for (const Group& group : plan.groups) {
    for (const TZARK_Primitive* prim : group.prims) {
      // Declared inside the loop so that each polygon starts without a cached normal; kept longer,
      // it would give one polygon's normal to the next.
      std::optional<Point> face;
      for (const TZARK_Vertex* v = prim->Vertices; v != nullptr; v = v->Next) {
        // Room for the fullest vertex: three floats of position, three of normal, two of UV. Only
        // the first `count` are written.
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
          // V is flipped after scaling to its period: with a period of 1, V = 0.25 is written as
          // 0.75.
          values[count++] = toFloat(1.0 - v->V / group.period.v);
        }
        if (!out.put(values.data(), count * sizeof(float))) return false;
      }
    }
    written += group.vertices * group.stride();
    if (!out.pad(written, '\0')) return false;
    written = align4(written);
    // Indices restart at 0 in each group and base skips the polygons before: after a polygon of 4
    // points, index 2 of the next is written as 6.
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

}  // namespace vemu::app::exporter
