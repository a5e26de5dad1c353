/*
 * Collects the result of each item as it finishes, tells the user about it, and closes the run
 * with a summary line and an optional CSV or JSON Lines report. finish() stores results under the
 * item's index, so the report follows the order of the plan even when items finish in another
 * order. conclude() comes last, since it reads the totals and results that the finish() calls
 * left.
 */
#include "batch/report.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>

#include "batch/text_escape.h"

namespace vemu::cli::detail {

namespace {

constexpr const char* kProgram = "vemu-cli";

// Every line is one line, whatever bytes a message or a path holds.
std::string oneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

// The sum takes the type of the start value, so a plain 0 would add up large archives in an int.
std::uintmax_t totalBytes(const std::vector<BatchItem>& items) {
  return std::accumulate(
      items.begin(), items.end(), std::uintmax_t{0},
      [](std::uintmax_t sum, const BatchItem& item) { return sum + item.bytes; });
}

constexpr const char* kNotStarted = "not converted: interrupted";

}  // namespace

// Writes one record per item, including those that never ran: an item without a result is reported
// as failed, with kNotStarted as its message. Any format other than CSV is written as JSON Lines,
// so the caller must rule out kNone first.
void writeReport(std::ostream& out, ReportFormat format, const std::vector<BatchItem>& items,
                 const FinalResults& results) {
  if (format == ReportFormat::kCsv) {
    out << "input,output,result,message,objects,primitives,vertices,seconds\r\n";
  }
  // Stands in for a missing result, so that the counts and the time below can be read the same way
  // for every item.
  const FileResult notStarted;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const FileResult& result = results[i] ? *results[i] : notStarted;
    const bool converted = results[i] && result.converted();
    // A converted item gets an empty message even if its result carries one.
    const std::string message = !results[i] ? kNotStarted
                                : converted ? std::string()
                                            : result.message;
    const ShapeCounts& counts = result.counts;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds);
    if (format == ReportFormat::kCsv) {
      out << csvField(items[i].input) << ',' << csvField(items[i].output) << ','
          << (converted ? "converted" : "failed") << ',' << csvField(message) << ','
          << counts.objects << ',' << counts.primitives << ',' << counts.vertices << ',' << seconds
          << "\r\n";
    } else {
      out << "{\"input\":" << jsonString(items[i].input)
          << ",\"output\":" << jsonString(items[i].output) << ",\"result\":\""
          << (converted ? "converted" : "failed") << "\",\"message\":" << jsonString(message)
          << ",\"objects\":" << counts.objects << ",\"primitives\":" << counts.primitives
          << ",\"vertices\":" << counts.vertices << ",\"seconds\":" << seconds << "}\n";
    }
  }
  out.flush();
}

RunReport::RunReport(const std::vector<BatchItem>& items, const BatchSettings& settings,
                     std::ostream& err)
    : items_(items),
      settings_(settings),
      err_(err),
      results_(items.size()),
      progress_(err, settings.showProgress && !settings.quiet, items.size(), totalBytes(items),
                settings.language) {}

// Prints before it stores: the line for a failure may refer to text inside `result`, which the
// move into results_ empties. The progress line is erased before anything is printed and drawn
// again afterwards. Call it once per item, since each call adds to the totals.
void RunReport::finish(std::size_t index, FileResult result) {
  const bool ok = result.converted();
  if (ok) {
    ++converted_;
    if (!result.summary.empty()) {
      progress_.clear();
      err_ << kProgram << ": " << oneLine(items_[index].input) << ": " << oneLine(result.summary)
           << '\n';
    }
  } else {
    ++failed_;
    progress_.clear();
    const std::string& subject = result.subject.empty() ? items_[index].input : result.subject;
    err_ << kProgram << ": " << oneLine(subject) << ": " << oneLine(result.message) << '\n';
  }
  results_[index] = std::move(result);
  progress_.fileDone(!ok, items_[index].bytes);
  // A failure forces the redraw, so the new failed count shows at once; successes are subject to
  // the redraw interval.
  progress_.show(!ok);
}

// Quiet drops the summary line but not the report, which is written after an interrupted run too.
// The count of items not started is shown only when the run was interrupted and some were left: 12
// converted, 1 failed and 3 left gives "12 converted, 1 failed, 3 not started (interrupted)".
void RunReport::conclude(bool interrupted, std::size_t notStarted) {
  progress_.clear();
  if (!settings_.quiet) {
    err_ << kProgram << ": ";
    if (settings_.language == app::Language::kJapanese) {
      err_ << "変換 " << converted_ << " 件、失敗 " << failed_ << " 件";
      if (interrupted && notStarted > 0) err_ << "、中断のため未着手 " << notStarted << " 件";
    } else {
      err_ << converted_ << " converted, " << failed_ << " failed";
      if (interrupted && notStarted > 0) {
        err_ << ", " << notStarted << " not started (interrupted)";
      }
    }
    err_ << '\n';
  }
  if (settings_.report != nullptr && settings_.reportFormat != ReportFormat::kNone) {
    writeReport(*settings_.report, settings_.reportFormat, items_, results_);
  }
}

}  // namespace vemu::cli::detail
