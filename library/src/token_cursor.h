#pragma once

// The token reader with its state in hand: the shared reader of
// token_reader.h (zarkSource() and its cursor), or a reader of its own that
// a second thread runs on the later part of the same input, touching nothing
// of the shared state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zark/zark_source.h"

namespace vemu::detail {

// One reader's progress through its input (opaque outside the reader).
struct TokenCursor;
struct TokenCursorDeleter {
  void operator()(TokenCursor* c) const noexcept;
};
using TokenCursorPtr = std::unique_ptr<TokenCursor, TokenCursorDeleter>;

// The cursor behind readTokenView.
TokenCursor& sharedTokenCursor() noexcept;
// A cursor of its own, not open on anything; may throw std::bad_alloc.
TokenCursorPtr makeTokenCursor();

// readTokenView on the reader (s, c): s holds its line count, comment and
// open flags.
std::string_view readTokenIn(ZarkSourceState& s, TokenCursor& c, const std::string& FileName);

// Opens the shared reader's input now, as its first read would (throws
// InOutError as that read would); nothing when it is open already.
void openSharedTokenReader(const std::string& FileName);
// The file the shared reader has open, or -1 (none, or bytes in memory).
int sharedTokenReaderFd() noexcept;

// Opens (s, c) on the file `fd` (owned from now on) from byte `offset`,
// or on `bytes` from byte `offset`, as at the start of a line: lines count
// from 1 at `offset`.
void openTokenCursorAt(ZarkSourceState& s, TokenCursor& c, int fd, std::uint64_t offset);
void openTokenCursorOnMemory(ZarkSourceState& s, TokenCursor& c, std::string_view bytes,
                             std::uint64_t offset);

// The offset in the input of the first byte of `token`, just handed out by
// c's reader, when it is a piece of the input itself (not a token a comment
// was cut out of, nor a line's leading blank).
std::optional<std::uint64_t> tokenOffset(const TokenCursor& c, std::string_view token) noexcept;
// The offset in the input of c's read position.
std::uint64_t readPosition(const TokenCursor& c) noexcept;

// Puts the shared reader where it would stand had it read its input to the
// end itself, as the reader `from` did from a split point: ended, the file
// closed, `lineOffset` + from's lines counted.
void endSharedTokenReaderAs(const ZarkSourceState& from, std::int32_t lineOffset) noexcept;

}  // namespace vemu::detail
