#include "command_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/conversion.h"
#include "core/shift_jis.h"
#include "core/texts.h"
#include "zark/number_text.h"

namespace vemu::cli {

namespace fs = std::filesystem;

namespace {

// Selects the rows named in `names` and returns the names no row has.
std::set<std::string> selectNamedRows(app::AttributeRows& rows,
                                      const std::vector<std::string>& names) {
  const std::set<std::string> wanted(names.begin(), names.end());
  std::set<std::string> unknown = wanted;
  // A name is taken as the file has it, or as the tool shows it (decoded
  // from Shift-JIS), unless that is another attribute's name as it stands.
  std::set<std::string> asStored;
  for (std::size_t r = 0; r < rows.rowCount(); ++r) asStored.insert(rows.rowName(r));
  for (std::size_t r = 0; r < rows.rowCount(); ++r) {
    std::string name = rows.rowName(r);
    bool named = wanted.count(name) != 0;
    if (!named) {
      name = app::shiftJisToUtf8(name);
      named = wanted.count(name) != 0 && asStored.count(name) == 0;
    }
    rows.setRowSelected(r, named);
    if (named) unknown.erase(name);
  }
  return unknown;
}

bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  const fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

}  // namespace

// "-" names standard input as INPUT and standard output as OUTPUT.
bool isStandardStream(const std::string& path) { return path == "-"; }

// The reader reads its file as a stream, so standard input is read through
// its name and never held whole in memory.
std::string readablePath(const std::string& input) {
  return isStandardStream(input) ? "/dev/stdin" : input;
}

FileResult failure(int code, const std::string& subject, std::string message) {
  return failedResult(code, subject, std::move(message));
}

int reportResult(std::ostream& err, const FileResult& result) {
  if (result.code != kExitOk) report(err, result.subject, result.message);
  return result.code;
}

// The names as the user reads them: decoded, each quoted.
std::string quotedNames(const std::vector<std::string>& names) {
  std::string quoted;
  for (const std::string& name : names) {
    quoted += (quoted.empty() ? "" : ", ") + ("'" + app::shiftJisToUtf8(name) + "'");
  }
  return quoted;
}

std::string classicExtentHint(const app::SphereFit& fit, app::Language language) {
  if (!fit.classicOnNormalizedV()) return {};
  std::string hint =
      app::text(app::TextId::kCliHintClassicOnNormalizedV, language,
                {NumberText(fit.range.RangeVMin, '.'), NumberText(fit.range.RangeVMax, '.'),
                 NumberText(fit.sphere.d, '.')});
  if (fit.narrowerSelection) {
    hint += app::text(app::TextId::kCliHintRangeSelected, language,
                      {NumberText(fit.narrowerSelection->RangeVMin, '.'),
                       NumberText(fit.narrowerSelection->RangeVMax, '.')});
  }
  return hint;
}

std::string languageQuotedNames(const std::vector<std::string>& names, app::Language language) {
  std::string quoted;
  for (const std::string& name : names) {
    if (!quoted.empty()) quoted += app::text(app::TextId::kCliUnknownAttributeSeparator, language);
    quoted += app::text(app::TextId::kCliUnknownAttribute, language, {name});
  }
  return quoted;
}

// The names a file lacks, each quoted, as a message lists them.
std::string unknownNamesText(const std::set<std::string>& unknown, app::Language language) {
  return languageQuotedNames({unknown.begin(), unknown.end()}, language);
}

FileResult unknownAttributesFailure(const app::AttributeRows& rows,
                                    const std::set<std::string>& unknown, const std::string& input,
                                    app::Language language) {
  const std::string unknownNames = unknownNamesText(unknown, language);
  // The names it does have, so that a typo or a wrong case is seen at once.
  std::vector<std::string> present;
  for (std::size_t r = 0; r < rows.rowCount(); ++r) present.push_back(rows.rowName(r));
  const bool one = unknown.size() == 1;
  if (present.empty()) {
    return failure(kExitUsage, input,
                   app::text(one ? app::TextId::kCliNoAttributeNamedNoneThere
                                 : app::TextId::kCliNoAttributesNamedNoneThere,
                             language, {unknownNames}));
  }
  return failure(
      kExitUsage, input,
      app::text(one ? app::TextId::kCliNoAttributeNamed : app::TextId::kCliNoAttributesNamed,
                language, {unknownNames, quotedNames(present)}));
}

FileResult openShape(const std::string& input, const std::vector<std::string>& names,
                     app::Language language, OpenedShape& opened, MissingAttributes missing,
                     const std::string& readFrom, unsigned coresShare) {
  app::OpenResult result =
      app::openShape(readFrom.empty() ? readablePath(input) : readFrom, opened.rows, coresShare);
  switch (result.status) {
    case app::OpenStatus::kOpened:
      break;
    case app::OpenStatus::kNoObject:
      return failure(kExitFailure, input, app::text(app::TextId::kCliNoObject, language));
    case app::OpenStatus::kRejected:
    case app::OpenStatus::kFailed: {
      std::string message = app::openFailureText(result, language);
      // The reader meets the end of the file as an empty word where a number
      // of a primitive was due: the window shows just that, the command line
      // says what it means.
      if (result.failure.kind == app::OpenFailureKind::kNotANumber &&
          result.failure.token.empty()) {
        message = app::text(app::TextId::kCliEndsInsidePrimitive, language, {message});
      }
      return failure(kExitFailure, input, message);
    }
  }
  opened.shape = std::move(result.shape);
  opened.hasRange = app::ComputeUVRange(opened.rows, opened.range, coresShare);
  if (names.empty()) return {};
  std::set<std::string> unknown = selectNamedRows(opened.rows, names);
  if (unknown.empty()) return {};
  if (missing == MissingAttributes::kFail) {
    return unknownAttributesFailure(opened.rows, unknown, input, language);
  }
  opened.missing = std::move(unknown);
  return {};
}

HeldInput::HeldInput(const std::string& input, app::Language language) {
  fd_ = ::open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd_ < 0) {
    if (errno == ENOENT && ::lstat(input.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      failure_ = failedResult(kExitFailure, input,
                              app::text(app::TextId::kBatchLinkLeadsNowhere, language));
    }
    return;
  }
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    failure_ =
        failedResult(kExitFailure, input, app::text(app::TextId::kBatchNotRegularFile, language));
    return;
  }
  readPath_ = "/proc/self/fd/" + std::to_string(fd_);
}

HeldInput::~HeldInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool overwritesFile(const std::string& output, const std::string& read) {
  return !read.empty() && !isStandardStream(read) && !isStandardStream(output) &&
         sameFile(read, output);
}

}  // namespace vemu::cli
