#pragma once

// `vemu-cli convert --out-dir`: a batch's plan made, and the batch engine
// run with each file converted into a save group
// that the engine commits.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "core/language.h"
#include "file_result.h"
#include "zark/shape_save.h"

namespace vemu::cli {

// What the batch was asked for, beyond how each file is converted.
struct ConvertBatchRequest {
  std::vector<std::string> inputs;  // files and folders named on the command line
  std::vector<std::string> listed;  // the --files-from list's, which keep their paths
  std::string base;                 // --base: the folder the listed paths are relative to
  std::string outDir;
  std::string outputExtension;  // empty: each output keeps its input's name
  unsigned jobs = 1;            // files converted at a time
  std::string reportPath;       // with reportFormat other than kNone
  ReportFormat reportFormat = ReportFormat::kNone;
  std::vector<std::string> reportColumns;  // see BatchSettings::reportColumns
  bool quiet = false;
  bool syncEach = false;  // every output made durable, not only those replacing a file
  app::Language language = app::Language::kEnglish;
  BatchControl control;  // a program that runs the batch within itself: see BatchControl
};

// Converts `input` into `output`, leaving the output in `group` tagged
// `tag` (or failing). Must not throw for a bad file.
using GroupedConvertFunction = std::function<FileResult(
    const std::string& input, const std::string& output, SaveGroup& group, std::size_t tag)>;

// Plans the request (a refused plan, or a report that cannot be made, is a
// usage error on `err`, kExitUsage) and runs the batch. Returns its exit
// code.
// `startWorker`, when set, runs first in each worker (see
// BatchSettings::startWorker).
int runConvertBatch(const ConvertBatchRequest& request, const GroupedConvertFunction& convert,
                    std::ostream& err, const WorkerStartFunction& startWorker = {});

}  // namespace vemu::cli
