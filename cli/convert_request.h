#pragma once

// convert's options, read once: the text the command line gives, checked
// into one request before any file is touched. Below the command layer only
// the request is seen, never the text of an option.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "command_support.h"
#include "convert_batch.h"
#include "core/language.h"
#include "core/shape_export.h"
#include "core/sphere_fit.h"
#include "export_support.h"
#include "file_conversion.h"
#include "sphere_options.h"

namespace vemu::cli {

// convert's options as the command line gives them; the command line checks
// only the words of those that take one of a few.
struct ConvertArguments {
  std::vector<std::string> inputs;
  std::string output;
  std::string outDir;
  std::vector<std::string> attributes;
  std::string missingAttributes = "fail";  // fail, skip or copy
  std::string passes = "1";
  std::string filesFrom;
  bool nulSeparated = false;
  std::string base;
  std::string jobs;
  bool quiet = false;
  std::string reportPath;
  bool inPlace = false;
  bool syncEach = false;
  bool verbose = false;
  bool keepLayout = false;
  SphereOptionTexts sphere;
  std::string to;
  std::vector<std::string> textures;
};

// A whole run of convert: one INPUT into -o, or a batch into --out-dir.
struct ConvertRequest {
  FileConversion conversion;
  std::string input;                         // one file's: its INPUT
  std::string output;                        // one file's: -o
  std::optional<ConvertBatchRequest> batch;  // --out-dir: a batch
};

// Checks `arguments` into `request`, reading the --files-from list and the
// pictures of --texture on the way, in the order whose first failure is
// reported. "-o -" writes to `standardOutput`. Returns kExitOk, or the exit
// code of the failure reported on `err` (kExitUsage with its usage error,
// in the exact words each option has).
[[nodiscard]] int readConvertRequest(const ConvertArguments& arguments, app::Language language,
                                     std::ostream& standardOutput, ConvertRequest& request,
                                     std::ostream& err);

}  // namespace vemu::cli
