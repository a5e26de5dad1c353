#pragma once

// The token reader: cuts a shape file into words at blanks and at ten
// punctuation bytes, removes /* ... */ comments and counts lines. It works on
// bytes and never decodes text.
//
// Its state belongs to the library as a whole (zark_source.h), not to an
// object: one shape file is read at a time in the whole program. The reader
// runs through three phases: ready (the next ReadWord opens the file), open,
// and ended (the file was read to its end and closed; every further call
// hands out "").

#include <cstdint>
#include <string>
#include <string_view>

namespace vemu {

// True for 0x00..0x20: space, tab, CR, LF and every other control byte.
constexpr bool isBlank(unsigned char c) noexcept { return c <= 0x20; }

// True for a blank or one of , ( ) { } [ ] ` " '
bool IsDelimiter(unsigned char c) noexcept;

// Puts the reader into the ready state, closing a file still open, so that
// the next ReadWord opens its file afresh from the first line.
void resetTokenReader() noexcept;

// Hands out the next raw token: the bytes up to and including the first
// delimiter of the rest of the line (all of it if there is none). Opens
// `FileName` first when the reader is ready; open and read failures throw
// InOutError and leave the reader ready (open) or open (read). The view stays
// valid until the next call. Empty exactly when the file has ended.
std::string_view readWordView(const std::string& FileName);

// Hands out the next token with comments removed and blanks trimmed; blank
// results are skipped. Empty only when the file has ended. Same validity.
std::string_view readTokenView(const std::string& FileName);

// The same two operations, copying the token into `Token`.
void ReadWord(const std::string& FileName, std::string& Token);
void ReadToken(const std::string& FileName, std::string& Token);

// Makes the next ReadWord read `bytes` instead of opening a file (the reader
// must be ready). For tests and fuzzers; `bytes` must outlive the reading.
void openTokenReaderOnMemory(std::string_view bytes);

namespace detail {

// Where a token stands in the input, as byte offsets from its first byte:
// [begin, end). A token that a comment splits ("0.2/*x*/5" is "0.25") spans
// the comment too, which stands at [commentBegin, commentEnd); otherwise
// both are 0.
struct TokenSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  std::uint64_t commentBegin = 0;
  std::uint64_t commentEnd = 0;
};

// The span of `token`, the non-empty token readTokenView has just handed out
// (before any further call). Costs nothing until asked.
TokenSpan tokenSpan(std::string_view token) noexcept;

}  // namespace detail

}  // namespace vemu
