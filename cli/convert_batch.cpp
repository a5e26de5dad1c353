#include "convert_batch.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>

#include "batch/batch.h"
#include "cli_support.h"
#include "core/messages.h"

namespace vemu::cli {

namespace {

namespace fs = std::filesystem;

const char* inLanguage(app::Language language, const char* english, const char* japanese) {
  return language == app::Language::kJapanese ? japanese : english;
}

bool parseJobs(const std::string& text, unsigned& jobs) {
  if (text.empty()) {
    jobs = availableProcessors();
    return true;
  }
  return parseWholeNumber(text, jobs) && jobs > 0;
}

}  // namespace

int runConvertBatch(const ConvertBatchRequest& request, const GroupedConvertFunction& convertOne,
                    std::ostream& err) {
  // An empty list is a run with nothing to do (a `find` that found nothing
  // new), not a mistake.
  if (request.inputs.empty() && !request.hasInputList) {
    return usageError(err, "convert: no INPUT given (files, folders or --files-from LIST)");
  }
  if (std::any_of(request.inputs.begin(), request.inputs.end(),
                  [](const std::string& input) { return input == "-"; })) {
    return usageError(err, "convert: standard input ('-') has no file name for --out-dir; use -o");
  }
  unsigned jobs = 1;
  if (!parseJobs(request.jobsText, jobs)) {
    return usageError(err, "--jobs: '" + request.jobsText + "' is not a whole number of 1 or more");
  }
  ReportFormat format = ReportFormat::kNone;
  if (!request.reportPath.empty()) {
    std::string extension = fs::path(request.reportPath).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".csv") {
      format = ReportFormat::kCsv;
    } else if (extension == ".jsonl") {
      format = ReportFormat::kJsonLines;
    } else {
      return usageError(err, "--report: '" + request.reportPath + "' must end in .csv or .jsonl");
    }
  }
  std::vector<BatchItem> items;
  std::string refusal;
  if (!planBatch(request.inputs, request.outDir, request.reportPath, items, refusal,
                 request.language)) {
    return usageError(err, refusal);
  }
  std::ofstream reportFile;
  if (format != ReportFormat::kNone) {
    errno = 0;
    reportFile.open(request.reportPath, std::ios::binary | std::ios::trunc);
    if (!reportFile) {
      return usageError(err,
                        "--report: cannot write '" + request.reportPath + "'" + becauseOf(errno));
    }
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
  const ConvertFileFunction convert = [&convertOne, &group](const std::string& input,
                                                            const std::string& output,
                                                            std::size_t index) {
    // A file that fails after its save (its summary, say) may already wait
    // in the group: it is taken back, so that nothing reported failed is
    // ever put in place.
    FileResult result;
    try {
      result = convertOne(input, output, group, index);
    } catch (...) {
      group.drop(index);
      throw;
    }
    if (result.converted()) {
      result.pending = true;
      result.subject = output;
    } else {
      group.drop(index);
    }
    return result;
  };
  settings.commit = [&group, language = request.language]() -> CommitJob {
    // The job owns the files gathered so far; new ones gather in `group`.
    auto detached = std::make_shared<SaveGroup>(std::move(group));
    return [detached, language] {
      const std::vector<SaveGroup::Result> results = detached->commit();
      std::vector<CommittedFile> committed;
      committed.reserve(results.size());
      for (const SaveGroup::Result& result : results) {
        committed.push_back(
            {result.tag, result.saved,
             result.saved ? std::string() : app::saveFailureTextForCli(result.why, language)});
      }
      return committed;
    };
  };
  int code = runBatch(items, convert, settings, err);
  if (format != ReportFormat::kNone) {
    reportFile.close();
    if (reportFile.fail()) {
      report(err, request.reportPath,
             inLanguage(request.language, "cannot write the report", "報告を書き込めませんでした"));
      code = std::max(code, kExitFailure);
    }
  }
  return code;
}

}  // namespace vemu::cli
