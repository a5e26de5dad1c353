#pragma once

// The archive engine behind `vemu-cli convert --out-dir`: it lists the files
// to convert (folders walked recursively), refuses plans that would overwrite
// an input, converts the files in worker processes, shows progress, and
// writes a report. How one file is converted is the caller's callback, so the
// engine knows nothing of shapes.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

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

// One input of a batch. A non-empty `error` marks an entry found while
// listing that cannot be converted (an unreadable folder, a dangling link);
// it is reported as failed without calling the converter.
struct BatchItem {
  std::string input;
  std::string output;
  std::string error;
  std::uintmax_t bytes = 0;  // the input's size, for ordering and the time estimate
  // The input's identity, when the listing already looked at it.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool identified = false;
};

// Splits a list of inputs on `separator` ('\n' or '\0'); empty entries are
// skipped and every other byte is kept. Returns false when `in` fails while
// reading.
[[nodiscard]] bool readInputList(std::istream& in, char separator,
                                 std::vector<std::string>& inputs);

// Plans the batch: each file INPUT goes to outDir/<its file name>; each
// folder INPUT contributes every "*.suf" under it (any case, recursively,
// symbolic links to folders not followed) to outDir/<the same relative
// path>. Refuses, with a one-line reason in `refusal`, when outDir is not an
// existing folder, lies inside (or is) an input folder, when two inputs would
// be written to one output, or when an output or `reportPath` (may be empty)
// is an input file, whatever the spelling or link. Nothing is written.
// The refusal is English; the errors of entries are in `language`.
[[nodiscard]] bool planBatch(const std::vector<std::string>& inputs, const std::string& outDir,
                             const std::string& reportPath, std::vector<BatchItem>& items,
                             std::string& refusal,
                             app::Language language = app::Language::kEnglish);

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

namespace detail {

// One field of a CSV record (RFC 4180): quoted when it holds a comma, a
// quote, CR or LF; the bytes themselves are kept.
std::string csvField(const std::string& text);

// A JSON string literal. Valid UTF-8 is kept; control characters are
// escaped; a byte that is not part of valid UTF-8 is written as the
// character \u0080 .. \u00ff of the same value, so the line stays valid JSON
// (such a byte cannot always be told from a real character of that range).
std::string jsonString(const std::string& text);

}  // namespace detail

}  // namespace vemu::cli
