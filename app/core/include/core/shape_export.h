#pragma once

// The whole shape written for today's viewers: glTF 2.0 (.glb, or .gltf
// with its .bin) and OBJ (with its .mtl). Glb and gltf are Y-up, so a
// vertex (X, Y, Z) is written (X, Z, -Y) and the shapes, which stand on Z,
// stay upright; OBJ is read Y-up by most tools and is written the same way.
// Every polygon is cut into triangles: a fan where it is convex, ear
// clipping on its best-fit plane where it is not.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/attribute_selection.h"
#include "core/sphere_fit.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"
#include "zark/shape_writer.h"

namespace vemu::app {

enum class ExportFormat {
  kGlb,   // one binary file, pictures embedded
  kGltf,  // JSON, its buffer beside it in NAME.bin, pictures referred to
  kObj,   // text, its materials beside it in NAME.mtl, pictures referred to
};

// The format an output's extension names (.glb, .gltf, .obj, in any case),
// or none.
[[nodiscard]] std::optional<ExportFormat> exportFormatOfPath(std::string_view path);

// The file written beside `path` for `format` (NAME.bin for .gltf, NAME.mtl
// for .obj), or empty for .glb, which is one file.
[[nodiscard]] std::string companionPathOf(const std::string& path, ExportFormat format);

// A picture laid on attributes.
struct ExportPicture {
  std::string path;  // the file as the user named it: .gltf and .obj refer to it
  // For .glb: the PNG or JPEG bytes to embed, and their MIME type.
  std::string bytes;
  std::string mimeType;
  int width = 0;  // in pixels: texel units are divided by these
  int height = 0;
};

// Why a picture's file cannot go into an export.
enum class ExportPictureProblem {
  kNone,
  kUnreadable,    // the file could not be read
  kNotPngOrJpeg,  // a .gltf refers to it, and glTF reads only PNG and JPEG
  kNotConverted,  // a .glb embeds it, and it could not be made a PNG
};

// The MIME type glTF names a picture by, from its first bytes ("image/png",
// "image/jpeg"), or empty for any other format.
[[nodiscard]] std::string pictureMimeType(std::string_view bytes);

// Makes a PNG of the decoded picture into `bytes`; false when it cannot.
using PngEncoder = std::function<bool(std::string& bytes)>;

// Fills picture.bytes and picture.mimeType from the file at picture.path as
// `format` needs them: nothing for .obj, the type for .gltf (PNG or JPEG
// only), and for .glb the bytes to embed: PNG and JPEG as they are, any
// other format through `encodePng`.
[[nodiscard]] ExportPictureProblem readExportPictureBytes(ExportFormat format,
                                                          const PngEncoder& encodePng,
                                                          ExportPicture& picture);

// What an export writes beyond the model: how the V is converted first, the
// units of U and V, and the pictures.
struct ExportRequest {
  ExportFormat format = ExportFormat::kGlb;
  // The conversion run on the selected rows before writing, as convert runs
  // it: `passes` times onto `sphere` (0: the shape as it stands).
  Sphere sphere;
  unsigned passes = 0;
  // The units of U and V in the model (uvUnitsFor), and the textured range
  // (fitSphere's), which gives the period of texel units without a picture.
  UvUnits units = UvUnits::kNormalized;
  UVRange texturedRange;
  std::vector<ExportPicture> pictures;
  // The picture of each attribute, by its name as the file holds it, and
  // the one for every other attribute; indices into `pictures`.
  std::map<std::string, std::size_t> pictureOfAttribute;
  std::optional<std::size_t> pictureForAll;
  std::string generator;  // glTF's asset.generator, e.g. "Vemu 1.0.0"
};

// What an export wrote.
struct ExportStats {
  std::size_t objects = 0;
  std::size_t primitives = 0;  // glTF primitives (one per object, attribute and vertex kind)
  std::size_t polygons = 0;    // source primitives written
  std::size_t triangles = 0;   // the sum of n - 2 over them
  std::size_t concave = 0;     // polygons cut by ear clipping
  std::size_t leftOut = 0;     // source primitives of fewer than three vertices
  // Positions and UVs beyond the range of a 32-bit float, written as its
  // largest value (glTF only; OBJ keeps every double).
  std::size_t clamped = 0;
};

enum class ExportProblem {
  kNone,
  kSaveFailed,  // a file could not be written: `failedPath`, `why`
  kSinkFailed,  // a stream refused the bytes
};

struct ExportResult {
  ExportProblem problem = ExportProblem::kNone;
  std::string failedPath;
  SaveFailure why;
  ExportStats stats;
  [[nodiscard]] bool ok() const noexcept { return problem == ExportProblem::kNone; }
};

// Converts the selected rows of `list` as `request` says
// (convertSelected), then writes the whole model (`shape`, first object) to
// `path` in request.format, with its companion file. Nothing is put in place
// unless everything was written: the files go to temporary files and are
// renamed together (SaveGroup). With a `group`, the files are added to it
// under `groupTag` and wait for its commit instead. A failure comes back as
// data; the targets are then untouched. Throws OverflowError (before
// anything changes) for a sphere beyond the double range, std::bad_alloc.
[[nodiscard]] ExportResult exportShape(const std::string& path, const TZARK_Object* shape,
                                       const AttributeRows& list, const ExportRequest& request,
                                       SaveGroup* group = nullptr, std::size_t groupTag = 0);

// The .glb bytes of `shape` (already converted) into `sink`, for outputs
// that are streams; kSinkFailed when the sink refused them.
[[nodiscard]] ExportResult writeGlb(const TZARK_Object* shape, const ExportRequest& request,
                                    vemu::TextSink& sink);

namespace detail {

// Cuts the polygon `points` (in order, at least three) into triangles,
// appending index triples (into `points`) to `triangles`: n - 2 of them
// always. A convex polygon becomes a fan from its first point; another is
// cut by ear clipping in its best-fit plane, so that a concave outline stays
// concave. Returns whether ear clipping was used. A polygon ear clipping
// cannot finish (it crosses itself, or has no area) ends as a fan.
bool triangulatePolygon(const std::vector<std::array<double, 3>>& points,
                        std::vector<std::uint32_t>& triangles);

// A printable name: `bytes` decoded from Shift-JIS; `fallback` when empty.
std::string exportName(const std::string& bytes, const std::string& fallback);

}  // namespace detail

}  // namespace vemu::app
