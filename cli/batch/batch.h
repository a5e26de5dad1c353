#pragma once

// The archive engine behind `vemu-cli convert --out-dir`: given a plan
// (plan.h), it converts the files in worker processes, shows progress, and
// writes a report. How one file is converted is the caller's callback, so the
// engine knows nothing of shapes.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "batch/plan.h"
#include "core/language.h"

namespace vemu::cli {

// What converting one file gave.
struct FileOutcome {
  bool converted = false;
  std::string subject;  // the file a failure is about (input or output)
  std::string message;  // why it failed, without the file's name
  std::uint64_t objects = 0;
  std::uint64_t primitives = 0;
  std::uint64_t vertices = 0;
  // When not empty, printed for a converted file as "vemu-cli: INPUT: summary".
  std::string summary;
  // The output is written but waits for BatchSettings::commit to put it in
  // place; `converted` is true until the commit says otherwise.
  bool pending = false;
};

// Converts `input` into `output`, whose folder exists. Must not throw for a
// bad file: a failure is an outcome. Runs in a worker process when the batch
// has workers, so it must not rely on state it changes in the caller.
using ConvertFileFunction =
    std::function<FileOutcome(const std::string& input, const std::string& output)>;

// Puts in place the outputs of one group. `outcomes` are their outcomes, in
// the order they were left; each gets `pending` cleared and, when its output
// could not be put in place, `converted` false with subject and message.
using CommitJob = std::function<void(const std::vector<FileOutcome*>& outcomes)>;

// Takes over every output that the converter left pending in this process
// since the last call and returns the job that puts them in place. The job
// may run on another thread while the converter goes on with new files, so
// it must own what it needs.
using CommitFunction = std::function<CommitJob()>;

enum class ReportFormat { kNone, kCsv, kJsonLines };

struct BatchSettings {
  unsigned jobs = 1;          // files converted at a time; above 1, in worker processes
  bool showProgress = false;  // a progress line on `err`, meant for a terminal
  bool quiet = false;         // only the failures: no progress, no summary
  ReportFormat reportFormat = ReportFormat::kNone;
  std::ostream* report = nullptr;  // receives the report when reportFormat is set
  // The language of the engine's own messages: failures it finds itself,
  // the progress line and the summary.
  app::Language language = app::Language::kEnglish;
  // Set when the converter may leave outputs pending: a process commits its
  // pending files every few dozen files or fractions of a second, and a file
  // counts as converted only once committed.
  CommitFunction commit;
};

inline constexpr int kExitInterrupted = 130;

// Converts every item with `convert`, creating the output folders. Each
// failure is printed on `err` as it comes, as "vemu-cli: FILE: message", and
// so is each converted file's summary, if it has one; then one summary line
// ("vemu-cli: 12 converted, 1 failed"; under Japanese "vemu-cli: 変換 12 件、
// 失敗 1 件") unless quiet. SIGINT and
// SIGTERM are caught for the run: no new file starts, the files under way
// finish, and the result is kExitInterrupted. Otherwise returns 0 when every
// item converted and 1 when any failed.
int runBatch(const std::vector<BatchItem>& items, const ConvertFileFunction& convert,
             const BatchSettings& settings, std::ostream& err);

// The number of processors this process may run on (at least 1).
unsigned availableProcessors();

}  // namespace vemu::cli
