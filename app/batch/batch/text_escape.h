#pragma once

// The report's escaping of names and messages, which may hold any bytes.

#include <string>

namespace vemu::cli::detail {

// One field of a CSV record (RFC 4180): quoted when it holds a comma, a
// quote, CR or LF; the bytes themselves are kept.
std::string csvField(const std::string& text);

// A JSON string literal. Valid UTF-8 is kept; control characters are
// escaped; a byte that is not part of valid UTF-8 is written as the
// character \u0080 .. \u00ff of the same value, so the line stays valid JSON
// (such a byte cannot always be told from a real character of that range).
std::string jsonString(const std::string& text);

}  // namespace vemu::cli::detail
