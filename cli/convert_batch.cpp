#include "convert_batch.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <unordered_map>
#include <utility>

#include "batch/batch.h"
#include "cli_support.h"
#include "core/messages.h"
#include "core/texts.h"

namespace vemu::cli {

namespace {

namespace fs = std::filesystem;

// What a batch's set-up says to the user, in one place: usage errors in
// English, as every usage error is; the report's failure in the language
// chosen.
namespace text {

const char* const kNoInput = "convert: no INPUT given (files, folders or --files-from LIST)";
const char* const kStandardInput =
    "convert: standard input ('-') has no file name for --out-dir; use -o";
std::string badJobs(const std::string& jobs) {
  return "--jobs: '" + jobs + "' is not a whole number of 1 or more";
}
std::string badReportName(const std::string& path) {
  return "--report: '" + path + "' must end in .csv or .jsonl";
}
std::string cannotOpenReport(const std::string& path, int errnoValue) {
  return "--report: cannot write '" + path + "'" + becauseOf(errnoValue);
}
std::string cannotWriteReport(app::Language language) {
  return app::text(app::TextId::kCliCannotWriteReport, language);
}

}  // namespace text

bool parseJobs(const std::string& text, unsigned& jobs) {
  if (text.empty()) {
    jobs = availableProcessors();
    return true;
  }
  return parseWholeNumber(text, jobs) && jobs > 0;
}

// The report's format, by the extension of its name in any case.
bool reportFormatOf(const std::string& path, ReportFormat& format) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  format = extension == ".csv"     ? ReportFormat::kCsv
           : extension == ".jsonl" ? ReportFormat::kJsonLines
                                   : ReportFormat::kNone;
  return format != ReportFormat::kNone;
}

// Each file converted into `group`, which then holds its output, tagged with
// the item's index, until the commit. A file that fails after its save (its
// summary, say) may already wait there: it is taken back, so that nothing
// reported failed (or skipped) is ever put in place.
ConvertFileFunction groupedConverter(const GroupedConvertFunction& convertOne, SaveGroup& group) {
  return [&convertOne, &group](const std::string& input, const std::string& output,
                               std::size_t index) {
    FileResult result;
    try {
      result = convertOne(input, output, group, index);
    } catch (...) {
      group.drop(index);
      throw;
    }
    // A skipped file wrote nothing; the others wait for the commit.
    if (result.succeeded() && result.outcome != FileOutcome::kSkipped) {
      result.pending = true;
      result.subject = output;
    } else {
      group.drop(index);
    }
    return result;
  };
}

// Hands the files gathered in `group` to a job that puts them in place and
// names each by its item's index; new files gather in `group` meanwhile.
CommitFunction groupCommit(SaveGroup& group, app::Language language) {
  return [&group, language]() -> CommitJob {
    auto detached = std::make_shared<SaveGroup>(std::move(group));
    return [detached, language] {
      const std::vector<SaveGroup::Result> results = detached->commit();
      std::vector<CommittedFile> committed;
      committed.reserve(results.size());
      // An export's files share their item's tag: the item failed when any
      // of them did.
      std::unordered_map<std::size_t, std::size_t> byTag;
      for (const SaveGroup::Result& result : results) {
        CommittedFile file{
            result.tag, result.saved,
            result.saved ? std::string() : app::saveFailureTextForCli(result.why, language)};
        const auto [at, isNew] = byTag.emplace(result.tag, committed.size());
        if (isNew) {
          committed.push_back(std::move(file));
        } else if (!file.saved && committed[at->second].saved) {
          committed[at->second] = std::move(file);
        }
      }
      return committed;
    };
  };
}

}  // namespace

int runConvertBatch(const ConvertBatchRequest& request, const GroupedConvertFunction& convertOne,
                    std::ostream& err) {
  // An empty list is a run with nothing to do (a `find` that found nothing
  // new), not a mistake.
  if (request.inputs.empty() && request.listed.empty() && !request.hasInputList) {
    return usageError(err, text::kNoInput);
  }
  if (std::any_of(request.inputs.begin(), request.inputs.end(),
                  [](const std::string& input) { return input == "-"; })) {
    return usageError(err, text::kStandardInput);
  }
  unsigned jobs = 1;
  if (!parseJobs(request.jobsText, jobs)) return usageError(err, text::badJobs(request.jobsText));
  ReportFormat format = ReportFormat::kNone;
  if (!request.reportPath.empty() && !reportFormatOf(request.reportPath, format)) {
    return usageError(err, text::badReportName(request.reportPath));
  }
  std::vector<BatchItem> items;
  std::string refusal;
  if (!planBatch({request.inputs, request.listed, request.base, request.outputExtension},
                 request.outDir, request.reportPath, items, refusal, request.language)) {
    return usageError(err, refusal);
  }
  std::ofstream reportFile;
  if (format != ReportFormat::kNone) {
    errno = 0;
    reportFile.open(request.reportPath, std::ios::binary | std::ios::trunc);
    if (!reportFile) return usageError(err, text::cannotOpenReport(request.reportPath, errno));
  }

  BatchSettings settings;
  settings.jobs = jobs;
  settings.showProgress = &err == &std::cerr && ::isatty(2) == 1;
  settings.quiet = request.quiet;
  settings.reportFormat = format;
  settings.report = &reportFile;
  settings.language = request.language;
  // Each worker process has its own group.
  SaveGroup group(request.syncEach ? GroupSync::kEveryFile : GroupSync::kReplacingFiles);
  settings.commit = groupCommit(group, request.language);
  int code = runBatch(items, groupedConverter(convertOne, group), settings, err);
  if (format != ReportFormat::kNone) {
    reportFile.close();
    if (reportFile.fail()) {
      report(err, request.reportPath, text::cannotWriteReport(request.language));
      code = std::max(code, kExitFailure);
    }
  }
  return code;
}

}  // namespace vemu::cli
