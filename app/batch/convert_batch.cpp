#include "convert_batch.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <streambuf>
#include <unordered_map>
#include <utility>

#include "batch/batch.h"
#include "cli_support.h"
#include "core/messages.h"
#include "core/texts.h"

namespace vemu::cli {

namespace {

// What a batch's set-up says of its report, in one place: usage errors in
// English, as every usage error is; the report's failure in the language
// chosen.
namespace text {

std::string cannotOpenReport(const std::string& path, const SaveFailure& why) {
  return "--report: '" + path + "': " + app::saveFailureTextForCli(why, app::Language::kEnglish);
}
std::string cannotWriteReport(app::Language language) {
  return app::text(app::TextId::kCliCannotWriteReport, language);
}

}  // namespace text

// The report as a stream into a file put in place whole: an older report
// stays as it was until the new one is complete.
class ReportBuffer final : public std::streambuf {
 public:
  explicit ReportBuffer(ReplacingFile& file) : file_(file) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return size == 0 || file_.write(buffer_.data(), size);
  }

  ReplacingFile& file_;
  std::array<char, 1 << 16> buffer_{};
};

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
                    std::ostream& err, const WorkerStartFunction& startWorker) {
  const auto refuse = [&request, &err](const std::string& why) {
    if (request.control.onRefused) request.control.onRefused(why);
    return usageError(err, why);
  };
  std::vector<BatchItem> items;
  std::string refusal;
  if (!planBatch({request.inputs, request.listed, request.base, request.outputExtension},
                 request.outDir, request.reportPath, items, refusal, request.language)) {
    return refuse(refusal);
  }
  const ReportFormat format = request.reportFormat;
  ReplacingFile reportFile;
  if (format != ReportFormat::kNone) {
    if (SaveFailure why; !reportFile.open(request.reportPath, why)) {
      return refuse(text::cannotOpenReport(request.reportPath, why));
    }
  }
  ReportBuffer reportBuffer(reportFile);
  std::ostream report(&reportBuffer);

  BatchSettings settings;
  settings.jobs = request.jobs;
  settings.showProgress = &err == &std::cerr && ::isatty(2) == 1;
  settings.quiet = request.quiet;
  settings.reportFormat = format;
  settings.report = &report;
  settings.reportColumns = request.reportColumns;
  settings.startWorker = startWorker;
  settings.language = request.language;
  settings.control = request.control;
  // Every output lies below the output folder, and nothing written there
  // follows a link out of it. Each worker process has its own group.
  settings.outputRoot = std::make_shared<const FolderRoot>(request.outDir);
  SaveGroup group(request.syncEach ? GroupSync::kEveryFile : GroupSync::kReplacingFiles,
                  settings.outputRoot);
  settings.commit = groupCommit(group, request.language);
  int code = runBatch(items, groupedConverter(convertOne, group), settings, err);
  if (format != ReportFormat::kNone) {
    SaveFailure why;
    if (!report.flush() || !reportFile.commit(why)) {
      cli::report(err, request.reportPath, text::cannotWriteReport(request.language));
      if (request.control.onMessage) {
        request.control.onMessage(request.reportPath, text::cannotWriteReport(request.language));
      }
      code = std::max(code, kExitFailure);
    }
  }
  return code;
}

}  // namespace vemu::cli
