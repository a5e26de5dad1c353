#pragma once

// vemu-cli info: the counts, attributes, ranges and units of a shape file.

#include <ostream>
#include <string>

#include "core/language.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vemu::cli {

struct InfoOptions {
  std::string input;
  bool json = false;
  app::Language language = app::Language::kEnglish;
};

// Adds the info command and its options, read into `options`, to `app`.
CLI::App* addInfoCommand(CLI::App& app, InfoOptions& options);

// Prints the facts of `options.input` on `out`, one a line or as one JSON
// object; a file that cannot be read is reported on `err`. Returns the exit code.
int runInfo(const InfoOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vemu::cli
