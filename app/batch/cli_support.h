#pragma once

// What every part of vemu-cli shares when it speaks to the user: its name at
// the start of each line, one line per report, usage errors, and the whole
// numbers its options take.

#include <iosfwd>
#include <string>
#include <string_view>

#include "exit_codes.h"

namespace vemu::cli {

inline constexpr const char* kProgram = "vemu-cli";

// Every report is one line, and no byte of it acts on the terminal, whatever
// a message or a path holds: each control byte shows as an escape, as
// app::nameForMessage shows it in a name ("\\n", "\\e", "\\x07"...). The texts
// of the messages hold none, so only what they quote is changed.
std::string oneLine(std::string_view text);

// "vemu-cli: SUBJECT: MESSAGE", on one line.
void report(std::ostream& err, const std::string& subject, const std::string& message);

// Every line the tool prints on stderr starts with its name, so that a
// script's log says who spoke.
std::string usageHint();

// Prints `message` and the usage hint; returns kExitUsage.
int usageError(std::ostream& err, const std::string& message);

// ": " and the system's reason, when the failed stream left one in errno
// (nothing for 0).
std::string becauseOf(int errnoValue);

// A whole number of decimal digits only (no sign, no space) that fits
// `value`; false for anything else, `value` then unspecified.
bool parseWholeNumber(const std::string& text, unsigned& value);

}  // namespace vemu::cli
