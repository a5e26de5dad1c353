/*
 * Writes a plan as OBJ and MTL text. Both producers derive their material names from the same plan
 * through one helper, so a usemtl in the first names a newmtl in the second. For each group the
 * vertex lines go out before the faces, and running counts turn a polygon's own corner numbers
 * into OBJ's file-wide ones. That works only while both loops visit the polygons in the same
 * order.
 */
#include "export/obj_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "export/buffer_writer.h"
#include "export/export_paths.h"
#include "export/geometry.h"

namespace vemu::app::exporter {

namespace {

// Numbers in OBJ and MTL: the shortest text that reads back as the same
// double, never touched by the locale.
void putNumber(std::string& line, double value) {
  // No double needs more than 24 characters in its shortest form, so the conversion always fits
  // and its error code need not be checked.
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
    // Without the cast, bytes from 0x80 up could be negative and pass the <= 0x20 test, breaking
    // UTF-8 names.
    const auto b = static_cast<unsigned char>(c);
    out += b <= 0x20 || b == 0x7F ? '_' : c;
  }
  return out.empty() ? "_" : out;
}

// The result is indexed like plan.materials. Names that become equal get a number after the base
// name: "a b" and "a_b" give "a_b" and "a_b_2".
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

}  // namespace

bool ObjText::produce(vemu::TextSink& sink) {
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
        // The triangles count corners from 0 within this polygon and are appended by the call, so
        // the list is emptied first.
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
              // Without a vt the empty middle field must stay, as in "5//5"; a single slash would
              // make the normal a texture reference.
              line += (group.uvs() ? "/" : "//") + std::to_string(normals + triangles[t + k] + 1);
            }
          }
          line += '\n';
        }
        // OBJ numbers v, vt and vn separately from 1, so each count grows only where such lines
        // were written. After a square without U and V, a textured polygon starts at v 5 but vt 1.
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

bool MtlText::produce(vemu::TextSink& sink) {
  const std::vector<std::string> names = objMaterialNames(plan_);
  std::string text = "# " + request_.generator + "\n";
  for (std::size_t m = 0; m < plan_.materials.size(); ++m) {
    const Material& material = plan_.materials[m];
    text += "\nnewmtl " + names[m] + "\nKd";
    // A material with a picture kept its default white, so Kd does not tint the picture.
    for (const double c : material.colour) putNumber(text, c);
    text += "\nd 1\nillum 1\n";
    if (material.picture) {
      text += "map_Kd " + pathFromOutput(request_.pictures[*material.picture].path, output_) + "\n";
    }
  }
  return sink.write(text.data(), text.size());
}

}  // namespace vemu::app::exporter
