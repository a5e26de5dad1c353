#pragma once

// What became of one file: a failure names the file it is about (the input,
// or the output that could not be written) and says why, so that a single
// conversion reports it at once and a batch records it. A batch keeps one
// of these per item, from the converter through its worker's pipe to the
// report.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "exit_codes.h"

namespace vemu::cli {

// What became of a file that did not fail. A batch asked to skip or copy
// the files that lack an attribute named with --attr (--missing-attr) leaves
// them out, or writes them with no V changed.
enum class FileOutcome { kConverted, kSkipped, kCopied };

// Numbers a batch's report gives a file beside its own columns, in the
// columns the engine's caller names (BatchSettings::reportColumns), in that
// order. The engine only carries and writes them: a file without them (a
// failure, say) has 0 in each.
using ReportValues = std::vector<std::uint64_t>;

struct FileResult {
  int code =
      kExitOk;  // kExitOk when it did not fail; otherwise the exit code the failure calls for
  FileOutcome outcome = FileOutcome::kConverted;  // when it did not fail
  std::string subject;                            // the file a failure is about; empty: the input
  std::string message;        // why it failed, or was skipped or copied, without the file's name
  ReportValues reportValues;  // in a batch, when its report has columns of the caller's
  std::string summary;        // for --verbose: what a conversion did, without the file's name
  // When the default classic extent met normalised V: the line that says so,
  // without the file's name (a batch counts these and says it once).
  std::string hint;
  // The hint names --range selected as well: the converted attributes span
  // less V than the file (the batch's line says so too).
  bool hintNamesRangeSelected = false;
  // In a batch: the output is written but waits for the group's commit,
  // which alone decides whether it converted.
  bool pending = false;
  double seconds = 0;  // in a batch: how long the file took

  // Converted, skipped or copied: anything but a failure.
  bool succeeded() const { return code == kExitOk; }
};

// A failure of `subject` for `message`: nothing of a conversion is left in
// it (no report values, no summary) but the time it took.
inline FileResult failedResult(int code, std::string subject, std::string message,
                               double seconds = 0) {
  FileResult failed;
  failed.code = code;
  failed.subject = std::move(subject);
  failed.message = std::move(message);
  failed.seconds = seconds;
  return failed;
}

}  // namespace vemu::cli
