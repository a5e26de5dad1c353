/*
 * Exports a shape as .glb, .gltf with its buffer, or .obj with its materials, and prepares the
 * picture that goes with it. An optional conversion comes first, then a plan is made, and text
 * producers made from that plan are handed to a SaveGroup or, for a .glb, straight to a sink.
 * Failures come back as values in the result.
 */
#include "core/shape_export.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "core/conversion.h"
#include "export/gltf_writer.h"
#include "export/obj_writer.h"
#include "export/plan.h"

namespace vemu::app {

using exporter::BinText;
using exporter::GlbText;
using exporter::GltfText;
using exporter::makePlan;
using exporter::MtlText;
using exporter::ObjText;
using exporter::Plan;

ExportResult exportShape(const std::string& path, const TZARK_Object* shape,
                         const AttributeRows& list, const ExportRequest& request, SaveGroup* group,
                         std::size_t groupTag) {
  // Has to precede makePlan, so that the plan is made from the converted V. With zero passes the
  // shape is exported as it stands.
  if (request.passes > 0) convertSelected(list, request.sphere, request.passes);
  const Plan plan = makePlan(shape, request);
  ExportResult result;
  result.stats = plan.stats;
  SaveGroup own;
  // With a caller's group the files are only added, and committing them is left to the caller;
  // `own` is committed below.
  SaveGroup& files = group != nullptr ? *group : own;
  const auto add = [&](const std::string& target, vemu::TextProducer& text) {
    if (files.add(groupTag, target, text, result.why)) return true;
    result.problem = ExportProblem::kSaveFailed;
    result.failedPath = target;
    // Drops whatever was added under this tag, so a .gltf is not left in the group without its
    // buffer.
    files.drop(groupTag);
    return false;
  };
  bool added = false;
  switch (request.format) {
    case ExportFormat::kGlb: {
      GlbText glb(plan, request, path);
      added = add(path, glb);
      // Taken from the producer after add, since the plan's stats are copied before any text is
      // made.
      result.stats.concave = glb.concave;
      break;
    }
    case ExportFormat::kGltf: {
      GltfText json(plan, request, path);
      BinText bin(plan, request);
      // The companion is added only if the main file was; a plan with an empty buffer gets no
      // second file.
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
    // The check of result.ok() keeps the first failure when several files fail.
    if (!saved.saved && result.ok()) {
      result.problem = ExportProblem::kSaveFailed;
      result.why = saved.why;
      result.failedPath = path;
    }
  }
  return result;
}

ExportResult writeGlb(const TZARK_Object* shape, const ExportRequest& request,
                      vemu::TextSink& sink) {
  const Plan plan = makePlan(shape, request);
  ExportResult result;
  result.stats = plan.stats;
  // A sink has no path, so "-" takes its place.
  const std::string output = "-";
  GlbText glb(plan, request, output);
  if (!glb.produce(sink)) result.problem = ExportProblem::kSinkFailed;
  result.stats.concave = glb.concave;
  return result;
}

// Judges by the leading bytes, not by the file's name. Data too short for a signature, or empty,
// gives an empty type.
std::string pictureMimeType(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  return {};
}

ExportPictureProblem readExportPictureBytes(ExportFormat format, const PngEncoder& encodePng,
                                            ExportPicture& picture) {
  // For .obj the picture is not even opened, so an unreadable one is no problem here.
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
    // The encoder works on `bytes` in place, so this has to come before they are moved into the
    // picture.
    if (!encodePng || !encodePng(bytes)) return ExportPictureProblem::kNotConverted;
    picture.mimeType = "image/png";
  }
  // Only a .glb holds the picture itself; a .gltf refers to it and needs just the type.
  if (format == ExportFormat::kGlb) picture.bytes = std::move(bytes);
  return ExportPictureProblem::kNone;
}

}  // namespace vemu::app
