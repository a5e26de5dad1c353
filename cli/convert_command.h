#pragma once

// vemu-cli convert: its options, one file converted into -o, or a batch
// into --out-dir.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "core/language.h"
#include "core/shape_export.h"
#include "core/sphere_fit.h"
#include "export_support.h"
#include "sphere_options.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vemu::cli {

struct ConvertOptions {
  std::vector<std::string> inputs;
  std::string output;
  std::string outDir;
  std::vector<std::string> attributes;
  std::string missingAttributesName = "fail";  // --missing-attr
  MissingAttributes missingAttributes = MissingAttributes::kFail;
  std::string passesText = "1";
  unsigned passes = 1;
  std::string filesFrom;
  bool nulSeparated = false;
  std::vector<std::string> listed;  // read from --files-from: each keeps its path
  std::string base;                 // --base: the folder the listed paths are relative to
  std::string jobsText;
  bool quiet = false;
  std::string reportPath;
  bool inPlace = false;
  bool syncEach = false;     // a batch makes every output durable, not only those replacing a file
  bool countShapes = false;  // the batch's report records each file's counts
  bool verbose = false;
  bool keepLayout = false;  // the input's own text, only the changed V numbers rewritten
  SphereOptionTexts sphereTexts;
  app::SphereOptions sphere;                // read from sphereTexts before any file
  std::string to;                           // --to: the output format; empty: by -o's extension
  std::vector<std::string> textureTexts;    // --texture, as given
  std::optional<app::ExportFormat> format;  // none: .suf
  std::vector<TextureChoice> textures;
  std::vector<app::ExportPicture> pictures;  // read before any file, one per texture
  std::ostream* standardOutput = nullptr;    // where "-o -" writes
  app::Language language = app::Language::kEnglish;
};

// Adds the convert command and its options, read into `options`, to `app`.
CLI::App* addConvertCommand(CLI::App& app, ConvertOptions& options);

// Runs convert as parsed into `options`. "-o -" writes to `out`; failures,
// summaries and usage errors go to `err`. Returns the exit code.
int runConvert(ConvertOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vemu::cli
