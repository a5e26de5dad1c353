#pragma once

// vemu-cli preview and texture: pictures of a shape, drawn and written by the
// picture module, which only these commands load.

#include <ostream>
#include <string>
#include <vector>

#include "core/language.h"
#include "sphere_options.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vemu::cli {

struct PreviewOptions {
  std::string input;
  std::string output;
  std::vector<std::string> attributes;
  app::Language language = app::Language::kEnglish;
};

struct TextureOptions {
  std::string input;
  std::string output;
  std::vector<std::string> attributes;
  std::string texture;
  std::string view = "xz";
  double yaw = 0.0;
  double pitch = 0.0;
  int size = 512;
  bool smooth = false;
  SphereOptionTexts sphereTexts;  // --uv-units also says how the picture lies on U and V
  app::Language language = app::Language::kEnglish;
};

// Add the preview and texture commands and their options, read into
// `options`, to `app`.
CLI::App* addPreviewCommand(CLI::App& app, PreviewOptions& options);
CLI::App* addTextureCommand(CLI::App& app, TextureOptions& options);

// The three views of the selection, as the window draws them, into
// options.output. Returns the exit code; failures are reported on `err`.
int runPreview(const PreviewOptions& options, std::ostream& err);

// The selection textured before and after the conversion, side by side, into
// options.output. Returns the exit code; failures are reported on `err`.
int runTexture(const TextureOptions& options, std::ostream& err);

}  // namespace vemu::cli
