#pragma once

// vemu-cli convert: its options, one file converted into -o, or a batch
// into --out-dir.

#include <ostream>

#include "convert_request.h"
#include "core/language.h"

namespace CLI {
class App;
}  // namespace CLI

namespace vemu::cli {

// Adds the convert command and its options, read into `arguments`, to `app`.
CLI::App* addConvertCommand(CLI::App& app, ConvertArguments& arguments);

// Runs convert as parsed into `arguments`, its messages in `language`: the
// request checked first (see readConvertRequest), then one file converted
// or a batch run. "-o -" writes to `out`; failures, summaries and usage
// errors go to `err`. Returns the exit code.
int runConvert(const ConvertArguments& arguments, app::Language language, std::ostream& out,
               std::ostream& err);

}  // namespace vemu::cli
