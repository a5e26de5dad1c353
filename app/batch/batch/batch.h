#pragma once

// The archive engine behind `vemu-cli convert --out-dir`: given a plan
// (plan.h), it converts the files in worker processes, shows progress, and
// writes a report. How one file is converted is the caller's callback, and
// what the report says of a file beyond its result are the caller's
// columns, so the engine knows nothing of shapes.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "batch/plan.h"
#include "core/language.h"
#include "exit_codes.h"
#include "file_result.h"
#include "zark/below_folder.h"

namespace vemu::cli {

// Converts `input` into `output`, whose folder exists; `index` is the
// item's place in the plan, by which a pending output is named to the commit.
// Must not throw for a bad file: a failure is a result. A converted file
// whose output waits for BatchSettings::commit is returned `pending`, with
// `subject` the output (what a failure to put it in place is about). Runs in
// a worker process when the batch has workers, so it must not rely on state
// it changes in the caller.
using ConvertFileFunction = std::function<FileResult(const std::string& input,
                                                     const std::string& output, std::size_t index)>;

// What the commit of one pending output gave, named by its item's index.
struct CommittedFile {
  std::size_t index = 0;
  bool saved = false;   // in place
  std::string message;  // when not: why, without the file's name
};

// Puts in place the outputs of one group and says, for each, whether it is
// there. A pending file the job does not name fails.
using CommitJob = std::function<std::vector<CommittedFile>()>;

// Takes over every output that the converter left pending in this process
// since the last call and returns the job that puts them in place. The job
// may run on another thread while the converter goes on with new files, so
// it must own what it needs.
using CommitFunction = std::function<CommitJob()>;

// Runs first in each worker process, with the share of the machine's cores
// that worker may use (the cores this process may run on, shared between
// the workers; at least 1), for the converter to hand on to each file's
// work. 0 when the worker has the cores to itself.
using WorkerStartFunction = std::function<void(unsigned coresShare)>;

enum class ReportFormat { kNone, kCsv, kJsonLines };

struct BatchSettings {
  unsigned jobs = 1;          // files converted at a time; above 1, in worker processes
  bool showProgress = false;  // a progress line on `err`, meant for a terminal
  bool quiet = false;         // only the failures: no progress, no summary
  ReportFormat reportFormat = ReportFormat::kNone;
  std::ostream* report = nullptr;  // receives the report when reportFormat is set
  // The names of the report's columns between each file's message and its
  // time, whose values each result carries (FileResult::reportValues).
  std::vector<std::string> reportColumns;
  // The language of the engine's own messages: failures it finds itself,
  // the progress line and the summary.
  app::Language language = app::Language::kEnglish;
  // Set when the converter may leave outputs pending: a process commits its
  // pending files every few dozen files or fractions of a second, and a file
  // counts as converted only once committed.
  CommitFunction commit;
  // Set when the outputs lie below one folder: their folders are made from
  // its descriptor, and a link where one should be fails that output.
  std::shared_ptr<const FolderRoot> outputRoot;
  // Set when the converter wants each worker's share of the cores.
  WorkerStartFunction startWorker;
  // Called in this process once, when a stop signal has been seen and no
  // new file starts; the workers may still be finishing theirs. A test that
  // holds its converters until then knows where the stop lands.
  std::function<void()> onStop;
};

// Converts every item with `convert`, creating the output folders. Each
// failure is printed on `err` as it comes, as "vemu-cli: FILE: message", and
// so is each other result's summary, if it has one; then, unless quiet, one
// line for the converted files whose results carry a hint (how many), and one
// summary line ("vemu-cli: 12 converted, 1 failed"; under Japanese
// "vemu-cli: 変換 12 件、失敗 1 件"; "12 converted, 3 skipped, 1 failed" when
// files were skipped, and so for copied ones). SIGINT and SIGTERM are caught
// for the run: no new file starts, the files under way finish, and the result
// is kExitInterrupted. Otherwise returns 1 when any item failed and 0 when
// none did (skipped and copied files are no failures).
int runBatch(const std::vector<BatchItem>& items, const ConvertFileFunction& convert,
             const BatchSettings& settings, std::ostream& err);

// The number of processors this process may run on (at least 1).
unsigned availableProcessors();

}  // namespace vemu::cli
