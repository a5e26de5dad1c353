#pragma once

// What each file's conversion is asked, alike for every file of a run:
// `vemu-cli convert` reads it from its options, the window from its
// choices.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "command_support.h"
#include "core/language.h"
#include "core/shape_export.h"
#include "core/sphere_fit.h"
#include "export_support.h"

namespace vemu::cli {

// What each file's conversion is asked, alike for every file of a run.
struct FileConversion {
  std::vector<std::string> attributes;  // the rows to convert; empty: all
  MissingAttributes missingAttributes = MissingAttributes::kFail;
  unsigned passes = 1;
  app::SphereOptions sphere;
  // --extent as given. Without it the default classic extent is used, and a
  // file whose V look normalised is told so.
  std::optional<app::ExtentChoice> extent;
  bool quiet = false;
  bool verbose = false;
  bool keepLayout = false;   // the input's own text, only the changed V numbers rewritten
  bool countShapes = false;  // a batch's report records each file's counts
  // The cores the load, the remap and the writer may use (see vemu::coresWithin; 0:
  // all this process may): a batch's worker shares them with the others.
  unsigned coresShare = 0;
  std::optional<app::ExportFormat> format;  // none: .suf
  std::vector<TextureChoice> textures;
  std::vector<app::ExportPicture> pictures;  // read before any file, one per texture
  std::ostream* standardOutput = nullptr;    // where "-o -" writes
  app::Language language = app::Language::kEnglish;
};

}  // namespace vemu::cli
