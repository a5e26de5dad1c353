#pragma once

// What a batch tells of its files: a line on stderr for each failure (and
// each summary) as it comes, the progress line, the summary at the end, and
// the report, one record per item in the order of the plan, as CSV or JSON
// Lines.

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/progress.h"
#include "file_result.h"

namespace vemu::cli::detail {

// Each item's final result, at the item's index; none for an item whose
// result never came (an interrupt left it).
using FinalResults = std::vector<std::optional<FileResult>>;

// Writes the report of `items`, whose results are `results`, with the
// caller's `columns` (see BatchSettings::reportColumns).
void writeReport(std::ostream& out, ReportFormat format, const std::vector<std::string>& columns,
                 const std::vector<BatchItem>& items, const FinalResults& results);

// The run's record of its items, as their results come in.
class RunReport {
 public:
  // `items` and `settings` must outlive the report.
  RunReport(const std::vector<BatchItem>& items, const BatchSettings& settings, std::ostream& err);

  // Records item `index`'s final result and says what it has to say.
  void finish(std::size_t index, FileResult result);
  // Whether the item's result has come (it may then not come again).
  bool isFinished(std::size_t index) const { return results_[index].has_value(); }
  // Redraws the progress line when it is due, or at once when `now` is set,
  // and tells the caller's onProgress where the run stands.
  void showProgress(bool now);

  // Prints the summary (unless quiet) and writes the report (when asked
  // for). `notStarted` items were left when an interrupt stopped the run.
  void conclude(bool interrupted, std::size_t notStarted);

  std::size_t failed() const { return failed_; }

 private:
  const std::vector<BatchItem>& items_;
  const BatchSettings& settings_;
  std::ostream& err_;
  FinalResults results_;
  Progress progress_;
  std::size_t converted_ = 0;
  std::size_t skipped_ = 0;
  std::size_t copied_ = 0;
  std::size_t failed_ = 0;
  std::size_t hinted_ = 0;               // converted files whose result carries a hint
  std::size_t hintedRangeSelected_ = 0;  // of those, the ones whose hint names --range selected
};

}  // namespace vemu::cli::detail
