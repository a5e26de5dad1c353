/*
 * Builds the tool's one-line messages and parses its numeric options. Subjects and messages pass
 * through oneLine before they are printed, so the only line breaks are those added here.
 */
#include "cli_support.h"

#include <algorithm>
#include <charconv>
#include <ostream>
#include <system_error>

#include "core/messages.h"
#include "zark/errors.h"

namespace vemu::cli {

std::string oneLine(std::string_view text) { return app::nameForMessage(text); }

void report(std::ostream& err, const std::string& subject, const std::string& message) {
  err << kProgram << ": " << oneLine(subject) << ": " << oneLine(message) << '\n';
}

std::string usageHint() {
  return std::string(kProgram) + ": Run with --help for more information.\n";
}

int usageError(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << oneLine(message) << '\n' << usageHint();
  return kExitUsage;
}

std::string becauseOf(int errnoValue) {
  return errnoValue == 0 ? std::string() : ": " + vemu::systemErrorText(errnoValue);
}

bool parseWholeNumber(const std::string& text, unsigned& value) {
  // The empty text needs its own test, since all_of is true for an empty range.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // With only digits left, this fails just on overflow, such as 4294967296 for a 32-bit unsigned.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace vemu::cli
