/*
 * Writes the glTF forms of an export: .glb as one file, or .gltf text with a separate .bin.
 * makeJson describes the scene from the plan, and writeBuffer emits the bytes that this
 * description points at, so both must see the same plan and request. glTF links its parts by array
 * position, which is why indices are read from an array's size just before the matching push. For
 * .glb the JSON is built first, because the header states its length and the total before any
 * content follows.
 */
#include "export/gltf_writer.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "export/buffer_writer.h"
#include "export/export_paths.h"

namespace vemu::app::exporter {

namespace {

constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
// Both chunk types are ASCII read as little-endian numbers, so putU32 leaves the letters in
// reading order in the file.
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;
constexpr std::uint32_t kBinChunk = 0x004E4942;
// glTF uses OpenGL's numbers for component types and buffer targets.
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;

// Builds the whole document in memory. `output` matters only for .gltf, where pictures and the
// .bin are named relative to it.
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
        // Taken before the two pushes below: the vertex view gets this index and the index view
        // the one after it, which the indices accessor relies on.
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
        // glTF requires min and max on the position accessor; the other accessors do without.
        accessors.push_back({{"bufferView", vertexView},
                             {"componentType", kFloat},
                             {"count", group.vertices},
                             {"type", "VEC3"},
                             {"min", group.min},
                             {"max", group.max}});
        // Byte offset inside one vertex, past the three position floats. UV starts at 12 without
        // normals and at 24 with them, matching the order in which writeBuffer fills a vertex.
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
        // The component type must follow the same shortIndices() test that writeBuffer uses, or
        // the indices would be read at the wrong width.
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
    // An object without groups still gets a node, just with no mesh, and each node is a root of
    // the scene.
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
          // The view index is read before the view itself is pushed on the next line; swapping the
          // two would point the image one view too far.
          images.push_back({{"bufferView", views.size()}, {"mimeType", picture.mimeType}});
          views.push_back({{"buffer", 0},
                           {"byteOffset", plan.pictureOffsets[p]},
                           {"byteLength", picture.bytes.size()}});
        } else {
          images.push_back({{"uri", uriOf(pathFromOutput(picture.path, output))}});
        }
        textureOfPicture[p] = textures.size();
        // Sampler 0 is the single one added at the end, which is there whenever an image is.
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
  // json::array is spelled out because nlohmann may turn a bare brace list into an object.
  doc["scenes"] = json::array({{{"nodes", rootNodes}}});
  doc["nodes"] = nodes;
  // Empty lists are left out, since glTF does not allow these arrays without an element.
  if (!meshes.empty()) doc["meshes"] = meshes;
  if (!materials.empty()) doc["materials"] = materials;
  if (!accessors.empty()) doc["accessors"] = accessors;
  if (!views.empty()) doc["bufferViews"] = views;
  if (plan.bufferBytes > 0) {
    json buffer = {{"byteLength", plan.bufferBytes}};
    if (request.format == ExportFormat::kGltf) {
      // Only the file name, as the .bin lies beside the .gltf. A .glb buffer has no uri, which is
      // how glTF refers to the binary chunk.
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

}  // namespace

bool GlbText::produce(vemu::TextSink& sink) {
  const std::string json = makeJson(plan_, request_, output_).dump();
  const std::size_t jsonBytes = align4(json.size());
  const bool hasBin = plan_.bufferBytes > 0;
  // File header 12, chunk header 8, padded JSON, then the optional binary chunk with its own
  // header of 8. JSON of 101 bytes pads to 104, and with a buffer of 40 bytes the total is 172.
  const std::size_t total = 12 + 8 + jsonBytes + (hasBin ? 8 + plan_.bufferBytes : 0);
  BlockWriter out(sink);
  // The 20 header bytes are a multiple of 4, so padding by json.size() alone also aligns the file
  // position. Spaces keep the padded chunk valid JSON.
  if (!out.putU32(kGlbMagic) || !out.putU32(2) || !out.putU32(static_cast<std::uint32_t>(total)) ||
      !out.putU32(static_cast<std::uint32_t>(jsonBytes)) || !out.putU32(kJsonChunk) ||
      !out.put(json) || !out.pad(json.size(), ' ')) {
    return false;
  }
  if (hasBin) {
    // The chunk length is announced from the plan before the bytes exist, so writeBuffer has to
    // produce exactly bufferBytes.
    if (!out.putU32(static_cast<std::uint32_t>(plan_.bufferBytes)) || !out.putU32(kBinChunk) ||
        !writeBuffer(plan_, request_, out, concave)) {
      return false;
    }
  }
  // The last partly filled block reaches the sink only here, so the result of the flush decides
  // whether the file is complete.
  return out.flush();
}

bool GltfText::produce(vemu::TextSink& sink) {
  const std::string json = makeJson(plan_, request_, output_).dump(1) + '\n';
  return sink.write(json.data(), json.size());
}

bool BinText::produce(vemu::TextSink& sink) {
  // With the format set to kGltf, writeBuffer leaves the pictures out and the .bin holds geometry
  // only.
  BlockWriter out(sink);
  return writeBuffer(plan_, request_, out, concave) && out.flush();
}

}  // namespace vemu::app::exporter
