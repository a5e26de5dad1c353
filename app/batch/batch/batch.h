#pragma once

// The archive engine behind `vemu-cli convert --out-dir`: given a plan
// (plan.h), it converts the files in worker processes, shows progress, and
// writes a report. How one file is converted is the caller's callback, and
// what the report says of a file beyond its result are the caller's
// columns, so the engine knows nothing of shapes.

#include <atomic>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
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

// Where a run stands: the items with a final result (failed ones too), of
// them the failed, and all the items of the plan.
struct BatchProgress {
  std::size_t done = 0;
  std::size_t failed = 0;
  std::size_t total = 0;
  double elapsedSeconds = 0;
  // Estimated by bytes, as the progress line does; none until a second has
  // passed and some bytes are done.
  std::optional<double> secondsLeft;
};

// What a run came to, as its summary line counts it.
struct BatchCounts {
  std::size_t converted = 0;
  std::size_t skipped = 0;
  std::size_t copied = 0;
  std::size_t failed = 0;
  std::size_t notStarted = 0;  // left by a stop
  bool interrupted = false;
};

// The summary line without the program's name: "12 converted, 1 failed",
// with the files skipped or copied when there are any and those a stop left.
std::string batchSummaryText(const BatchCounts& counts, app::Language language);

// A stop asked from within the process, as the first SIGINT asks it from
// outside: no new file starts, the files under way finish and are committed,
// and the run ends interrupted. The run notices it within a fraction of a
// second. Safe from any thread.
class BatchStop {
 public:
  void request() noexcept { requested_.store(true); }
  bool requested() const noexcept { return requested_.load(); }

 private:
  std::atomic<bool> requested_{false};
};

// How a program that runs the batch within itself (the window) follows and
// stops it. Every function is called in the process that called runBatch,
// on the thread that runs it, except `beforeFile`.
struct BatchControl {
  // False for a run driven from within a program: no signal handler is
  // installed (SIGINT, SIGTERM and SIGPIPE keep what the program set), and
  // only `stop` stops the run.
  bool catchSignals = true;
  std::shared_ptr<BatchStop> stop;
  // After each file's result and a few times a second while workers run.
  std::function<void(const BatchProgress&)> onProgress;
  // Each line the run says of a file, as it comes, split from the program's
  // name: the file (empty for a line about the run) and the message.
  std::function<void(const std::string& subject, const std::string& message)> onMessage;
  // Once, at the end, before the report is written.
  std::function<void(const BatchCounts&)> onFinished;
  // A plan refused, or a report that cannot be made: why, in English as
  // every usage error is. Nothing was converted.
  std::function<void(const std::string& why)> onRefused;
  // A test's hook: runs before each file is converted, in the process that
  // converts it.
  std::function<void(const std::string& input)> beforeFile;
};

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
  // Called in this process once, when a stop has been asked and no
  // new file starts; the workers may still be finishing theirs. A test that
  // holds its converters until then knows where the stop lands.
  std::function<void()> onStop;
  BatchControl control;
};

// Converts every item with `convert`, creating the output folders. Each
// failure is printed on `err` as it comes, as "vemu-cli: FILE: message", and
// so is each other result's summary, if it has one; then, unless quiet, one
// line for the converted files whose results carry a hint (how many), and one
// summary line ("vemu-cli: 12 converted, 1 failed"; under Japanese
// "vemu-cli: 変換 12 件、失敗 1 件"; "12 converted, 3 skipped, 1 failed" when
// files were skipped, and so for copied ones). SIGINT and SIGTERM are caught
// for the run (unless settings.control says otherwise), and so is a stop
// asked through settings.control.stop: no new file starts, the files under
// way finish, and the result is kExitInterrupted. Otherwise returns 1 when any item failed and 0
// when none did (skipped and copied files are no failures).
int runBatch(const std::vector<BatchItem>& items, const ConvertFileFunction& convert,
             const BatchSettings& settings, std::ostream& err);

// The number of processors this process may run on (at least 1).
unsigned availableProcessors();

}  // namespace vemu::cli
