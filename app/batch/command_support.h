#pragma once

// What vemu-cli's commands share: reading a shape as the window's open
// does, with the attributes named on the command line selected, and the
// failures of one file as results.

#include <cstddef>
#include <exception>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli_support.h"
#include "core/attribute_selection.h"
#include "core/language.h"
#include "core/messages.h"
#include "core/sphere_fit.h"
#include "file_result.h"
#include "zark/shape_model.h"
#include "zark/text_sink.h"

namespace vemu::cli {

// What a batch does with a file that lacks an attribute named with --attr.
enum class MissingAttributes { kFail, kSkip, kCopy };

// "-" names standard input as INPUT and standard output as OUTPUT.
bool isStandardStream(const std::string& path);

// The path the reader opens for `input`: standard input through its name.
std::string readablePath(const std::string& input);

// The model's text into a stream that cannot be replaced atomically.
class StreamSink final : public vemu::TextSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  bool write(const char* data, std::size_t size) noexcept override {
    try {
      out_.write(data, static_cast<std::streamsize>(size));
      return static_cast<bool>(out_);
    } catch (...) {
      return false;  // a stream set to throw: the writer stops, the caller reports it
    }
  }

 private:
  std::ostream& out_;
};

// A failed result of one file: `subject` is the file the message is about.
FileResult failure(int code, const std::string& subject, std::string message);

// Reports a failed result on `err`, "vemu-cli: FILE: message"; returns its code.
int reportResult(std::ostream& err, const FileResult& result);

// Runs one file's steps; an error that escapes them is a failure of `input`
// and ends only that file, so a batch goes on.
template <typename Steps>
FileResult catchErrors(const std::string& input, app::Language language, Steps&& steps) {
  try {
    return steps();
  } catch (const std::exception& error) {
    return failure(kExitFailure, input, app::errorText(error, language));
  }
}

// A model readied as the window's open command readies it: every attribute
// listed, the UV range computed over all of them; then only the attributes
// named in `names` selected, when there are any.
struct OpenedShape {
  ShapePtr shape;
  app::AttributeRows rows;
  app::UVRange range;
  bool hasRange = false;          // whether any vertex gave the range
  std::set<std::string> missing;  // names asked for that the file lacks, when allowed
};

// The names as the user reads them: decoded from Shift-JIS, each quoted,
// alike in every language (the list of the names a file has reads so in the
// Japanese message too).
std::string quotedNames(const std::vector<std::string>& names);

// The names, already as the user reads them, in their order, each quoted as
// the messages of `language` quote them.
std::string languageQuotedNames(const std::vector<std::string>& names, app::Language language);

// The unknown names, each quoted as the messages of `language` quote them.
std::string unknownNamesText(const std::set<std::string>& unknown, app::Language language);

// The failure of `input` when it lacks the attributes `unknown` names:
// kExitUsage, a message that lists the names it lacks and, so that a typo or
// a wrong case is seen at once, the names `rows` has.
[[nodiscard]] FileResult unknownAttributesFailure(const app::AttributeRows& rows,
                                                  const std::set<std::string>& unknown,
                                                  const std::string& input, app::Language language);

// The line that tells a user the default classic extent met normalised V,
// and where the converted attributes span less V than the file, that
// --range selected fits them; empty when the fit is not classic on
// normalised V. The caller says it only where the extent was not chosen.
std::string classicExtentHint(const app::SphereFit& fit, app::Language language);

// Opens `input` as the window's open command does, then selects the rows
// named in `names` (all rows when it is empty). A name the file lacks fails
// the file with a message listing the names it has; with `missing` other
// than kFail, a file that lacks a name of `names` opens all the same, the
// names it lacks in `opened.missing`. `readFrom`, when given, is read in
// place of `input`, which messages name. `coresShare` is the load's (see
// vemu::LoadShape).
FileResult openShape(const std::string& input, const std::vector<std::string>& names,
                     app::Language language, OpenedShape& opened,
                     MissingAttributes missing = MissingAttributes::kFail,
                     const std::string& readFrom = {}, unsigned coresShare = 0);

// A batch's input, opened without waiting on it and held open while it is
// converted: a pipe or a device put where the plan saw a file would
// otherwise hold the process in open() for good, and the load and a
// --keep-layout copy read the very file looked at.
class HeldInput {
 public:
  HeldInput(const std::string& input, app::Language language);
  ~HeldInput();
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;

  // Set when the input is no regular file, or a link that leads nowhere:
  // the file's failure, as the plan says it.
  const FileResult& failure() const { return failure_; }
  // The path that reads the file held open; empty when it could not be
  // opened, so that the load opens it by its name and says why it cannot.
  const std::string& readPath() const { return readPath_; }

 private:
  int fd_ = -1;
  std::string readPath_;
  FileResult failure_;
};

// Whether writing `output` would replace `read`, a file the command reads
// (through a link or another spelling of its path too).
bool overwritesFile(const std::string& output, const std::string& read);

}  // namespace vemu::cli
