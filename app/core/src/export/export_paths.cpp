/*
 * Turns file paths into what an export needs from them: its format, the name of its companion
 * file, and the references written inside it. The path work is done on the text of the paths, and
 * a failure to make a path absolute falls back to another usable path instead of an error.
 */
#include "export/export_paths.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/shape_export.h"

namespace vemu::app::exporter {

namespace fs = std::filesystem;

std::string uriOf(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri;
  for (const char c : path) {
    // The hex digits need the unsigned value, and isalnum is undefined for a negative char. A
    // space, 0x20, comes out as %20.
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

std::string pathFromOutput(const std::string& picture, const std::string& output) {
  std::error_code ec;
  const fs::path absolutePicture = fs::absolute(picture, ec).lexically_normal();
  if (ec) return picture;
  const fs::path folder = fs::absolute(output, ec).lexically_normal().parent_path();
  if (ec) return absolutePicture.string();
  // Compares the normalized paths by text: /a/img/x.png seen from /a/out/m.gltf becomes
  // ../img/x.png. An empty result means no relative path exists.
  const fs::path relative = absolutePicture.lexically_relative(folder);
  return relative.empty() ? absolutePicture.string() : relative.generic_string();
}

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace vemu::app::exporter

namespace vemu::app {

namespace fs = std::filesystem;

std::optional<ExportFormat> exportFormatOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a folder, so "dir.v2/model" has no format.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return {};
  std::string extension(path.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "glb") return ExportFormat::kGlb;
  if (extension == "gltf") return ExportFormat::kGltf;
  if (extension == "obj") return ExportFormat::kObj;
  return {};
}

// Empty for .glb, which is a single file; otherwise only the extension changes, as from
// a/model.gltf to a/model.bin.
std::string companionPathOf(const std::string& path, ExportFormat format) {
  if (format == ExportFormat::kGlb) return {};
  fs::path companion(path);
  companion.replace_extension(format == ExportFormat::kGltf ? ".bin" : ".mtl");
  return companion.string();
}

}  // namespace vemu::app
