/*
 * Collects the results of a batch as they arrive, in whatever order, and turns them into messages,
 * counts and a written report. RunReport::finish stores each result at its item's index, updates
 * the counters and passes messages to the error stream and the caller's callback. conclude then
 * uses those counters for the closing lines and hands the stored results to writeReport. The
 * progress line shares the error stream with the messages, so it is cleared before each of them is
 * printed.
 */
#include "batch/report.h"

#include <cstdio>
#include <numeric>
#include <ostream>
#include <string>
#include <utility>

#include "batch/text_escape.h"
#include "cli_support.h"
#include "core/texts.h"

namespace vemu::cli::detail {

namespace {

// What the report and the summary say to the user, in one place.
namespace text {

// The message of an item an interrupt left, in the report.
constexpr const char* kNotStarted = "not converted: interrupted";

// "12 converted, 1 failed", with the files skipped or copied when there
// are any, and how many an interrupt left.
std::string summary(app::Language language, std::size_t converted, std::size_t skipped,
                    std::size_t copied, std::size_t failed, std::size_t notStarted) {
  // A run of one --missing-attr mode has skipped or copied files, never both.
  if (skipped > 0 || copied > 0) {
    // The middle number belongs to whichever text was chosen: 5 converted, 2 skipped and 1 failed
    // pass "5", "2", "1" with the skipped wording.
    std::string line = app::text(
        skipped > 0 ? app::TextId::kBatchSummarySkipped : app::TextId::kBatchSummaryCopied,
        language,
        {std::to_string(converted), std::to_string(skipped > 0 ? skipped : copied),
         std::to_string(failed)});
    if (notStarted > 0) {
      line +=
          app::text(app::TextId::kBatchSummaryNotStarted, language, {std::to_string(notStarted)});
    }
    return line;
  }
  if (notStarted > 0) {
    return app::text(
        app::TextId::kBatchSummaryInterrupted, language,
        {std::to_string(converted), std::to_string(failed), std::to_string(notStarted)});
  }
  return app::text(app::TextId::kBatchSummary, language,
                   {std::to_string(converted), std::to_string(failed)});
}

// The report's result column.
const char* resultName(const FileResult& result) {
  // Failure is decided first; the outcome counts only for a result that succeeded.
  if (!result.succeeded()) return "failed";
  switch (result.outcome) {
    case FileOutcome::kConverted:
      return "converted";
    case FileOutcome::kSkipped:
      return "skipped";
    case FileOutcome::kCopied:
      return "copied";
  }
  // Reached only if the outcome holds none of the values above, so that every path returns a name.
  return "converted";
}

}  // namespace text

std::uintmax_t totalBytes(const std::vector<BatchItem>& items) {
  // The type of the starting value is the type of the sum; a plain 0 would add the sizes up in an
  // int.
  return std::accumulate(
      items.begin(), items.end(), std::uintmax_t{0},
      [](std::uintmax_t sum, const BatchItem& item) { return sum + item.bytes; });
}

}  // namespace

}  // namespace vemu::cli::detail

namespace vemu::cli {

// The number not started is passed on only for an interrupted run; otherwise it becomes 0, which
// selects the wording without it.
std::string batchSummaryText(const BatchCounts& counts, app::Language language) {
  return detail::text::summary(language, counts.converted, counts.skipped, counts.copied,
                               counts.failed, counts.interrupted ? counts.notStarted : 0);
}

}  // namespace vemu::cli

namespace vemu::cli::detail {

void writeReport(std::ostream& out, ReportFormat format, const std::vector<std::string>& columns,
                 const std::vector<BatchItem>& items, const FinalResults& results) {
  if (format == ReportFormat::kCsv) {
    out << "input,output,result,message,";
    for (const std::string& column : columns) out << column << ',';
    out << "seconds\r\n";
  }
  // Stands in for each missing result, so the code below can read seconds and report values
  // without testing for one again.
  const FileResult notStarted;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const FileResult& result = results[i] ? *results[i] : notStarted;
    // A file an interrupt left counts as failed; a converted one needs no message.
    const char* const resultText = results[i] ? text::resultName(result) : "failed";
    // Skipped and copied files also succeeded, but they keep their message in the report; only a
    // converted file's is left blank.
    const bool converted =
        results[i] && result.succeeded() && result.outcome == FileOutcome::kConverted;
    const std::string message = !results[i] ? text::kNotStarted
                                : converted ? std::string()
                                            : result.message;
    // A result may carry fewer values than there are columns; the rest read as 0, which keeps
    // every row as wide as the header. With three columns and the single value 7, the row gets 7,
    // 0, 0.
    const auto valueOf = [&result](std::size_t column) {
      return column < result.reportValues.size() ? result.reportValues[column] : 0;
    };
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds);
    if (format == ReportFormat::kCsv) {
      out << csvField(items[i].input) << ',' << csvField(items[i].output) << ',' << resultText
          << ',' << csvField(message) << ',';
      for (std::size_t c = 0; c < columns.size(); ++c) out << valueOf(c) << ',';
      out << seconds << "\r\n";
    } else {
      // Any format other than kCsv ends up here, kNone included, so the caller has to rule that
      // one out, as conclude does.
      out << "{\"input\":" << jsonString(items[i].input)
          << ",\"output\":" << jsonString(items[i].output) << ",\"result\":\"" << resultText
          << "\",\"message\":" << jsonString(message);
      for (std::size_t c = 0; c < columns.size(); ++c) {
        out << ',' << jsonString(columns[c]) << ':' << valueOf(c);
      }
      out << ",\"seconds\":" << seconds << "}\n";
    }
  }
  out.flush();
}

// One empty slot per item is made up front, so finish can store by index in any order. The elapsed
// time also starts here, with the construction of progress_, and quiet turns the line off even
// when showProgress is set.
RunReport::RunReport(const std::vector<BatchItem>& items, const BatchSettings& settings,
                     std::ostream& err)
    : items_(items),
      settings_(settings),
      err_(err),
      results_(items.size()),
      progress_(err, settings.showProgress && !settings.quiet, items.size(), totalBytes(items),
                settings.language) {}

// Call this once per item: a second call would count the file and its bytes twice. isFinished
// tells whether a result is already in.
void RunReport::finish(std::size_t index, FileResult result) {
  const bool ok = result.succeeded();
  if (ok) {
    // The conditional picks one of the three counters itself, not a copy, and the increment
    // applies to that counter.
    ++(result.outcome == FileOutcome::kSkipped  ? skipped_
       : result.outcome == FileOutcome::kCopied ? copied_
                                                : converted_);
    if (!result.hint.empty()) ++hinted_;
    if (!result.hint.empty() && result.hintNamesRangeSelected) ++hintedRangeSelected_;
    if (!result.summary.empty()) {
      // Without this the message would start on the row where the progress line still stands.
      progress_.clear();
      report(err_, items_[index].input, result.summary);
      if (settings_.control.onMessage) {
        settings_.control.onMessage(items_[index].input, result.summary);
      }
    }
  } else {
    ++failed_;
    progress_.clear();
    // This may refer to a string inside result, so result must not be moved from until the
    // messages are out.
    const std::string& subject = result.subject.empty() ? items_[index].input : result.subject;
    report(err_, subject, result.message);
    if (settings_.control.onMessage) settings_.control.onMessage(subject, result.message);
  }
  results_[index] = std::move(result);
  progress_.fileDone(!ok, items_[index].bytes);
  // A failure forces a redraw because its message removed the line. After a success the usual
  // interval applies, unless a summary cleared the line, in which case show draws at once anyway.
  showProgress(!ok);
}

void RunReport::showProgress(bool now) {
  progress_.show(now);
  // The callback runs on every call, also when show drew nothing because it was disabled or not
  // yet due.
  if (settings_.control.onProgress) settings_.control.onProgress(progress_.snapshot());
}

// quiet silences the hint, for the callback too, and the printed summary; onFinished and the
// report are not affected by it.
void RunReport::conclude(bool interrupted, std::size_t notStarted) {
  progress_.clear();
  // The hint each file would have had, said once for the run.
  if (!settings_.quiet && hinted_ > 0) {
    const app::Language language = settings_.language;
    std::string line = hinted_ == 1 ? app::text(app::TextId::kCliBatchHintOneFile, language)
                                    : app::text(app::TextId::kCliBatchHintFiles, language,
                                                {std::to_string(hinted_)});
    // With 3 hinted files, 2 of them naming the range, the first text gets "3" and this addition
    // "2". With a single hinted file neither text needs a number.
    if (hintedRangeSelected_ > 0) {
      line += hinted_ == 1 ? app::text(app::TextId::kCliBatchHintRangeSelectedOne, language)
                           : app::text(app::TextId::kCliBatchHintRangeSelectedSome, language,
                                       {std::to_string(hintedRangeSelected_)});
    }
    err_ << kProgram << ": " << line << '\n';
    // The empty subject goes with a message about the whole run, where finish passes a file or the
    // result's own subject.
    if (settings_.control.onMessage) settings_.control.onMessage({}, line);
  }
  const BatchCounts counts{converted_, skipped_, copied_, failed_, notStarted, interrupted};
  if (!settings_.quiet) {
    err_ << kProgram << ": " << batchSummaryText(counts, settings_.language) << '\n';
  }
  if (settings_.control.onFinished) settings_.control.onFinished(counts);
  // The report needs both a stream and a format; lacking either, none is written.
  if (settings_.report != nullptr && settings_.reportFormat != ReportFormat::kNone) {
    writeReport(*settings_.report, settings_.reportFormat, settings_.reportColumns, items_,
                results_);
  }
}

}  // namespace vemu::cli::detail
