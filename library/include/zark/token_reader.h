#pragma once

// The token reader: cuts a shape file into words at blanks and at ten
// punctuation bytes, removes /* ... */ comments and counts lines. It works on
// bytes and never decodes text.
//
// Its state belongs to the library as a whole, not to an object: one shape
// file is read at a time in the whole program. The state runs through three
// phases: ready (the next ReadWord opens the file), open, and ended (the file
// was read to its end and closed; every further call hands out "").

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "zark/shape_model.h"

namespace vemu {

// True for 0x00..0x20: space, tab, CR, LF and every other control byte.
constexpr bool IsBlank(unsigned char c) noexcept { return c <= 0x20; }

// True for a blank or one of , ( ) { } [ ] ` " '
bool IsDelimiter(unsigned char c) noexcept;

namespace detail {

// The shape file being read, with a window of its bytes. The front of the
// window is the part of the current line not yet handed out as tokens (the
// line buffer); the rest of the line is read on demand, so a file that is one
// 100 MB line never sits in memory whole. A file can also be "opened" on
// bytes in memory, which the window then points into without copying.
class ShapeFile {
 public:
  ShapeFile() = default;
  ShapeFile(const ShapeFile&) = delete;
  ShapeFile& operator=(const ShapeFile&) = delete;
  ~ShapeFile() { close(); }

  // Opens `path` for reading; throws InOutError with the mapped code.
  void open(const std::string& path);
  // Reads from `bytes`, which must outlive the reading.
  void openMemory(std::string_view bytes) noexcept;
  void close() noexcept;
  bool isOpen() const noexcept { return fd_ >= 0 || memory_; }

  // Byte at offset `i` from the read position, refilling as needed; -1 at
  // the end of the file (no byte left, or a 0x1A byte).
  int peek(std::size_t i = 0) {
    if (pos_ + i < end_) return byteAt(pos_ + i);
    return peekSlow(i);
  }
  // The bytes [pos, pos + n), all of which peek() has made available.
  std::string_view view(std::size_t n) const noexcept { return {data_ + pos_, n}; }
  void advance(std::size_t n) noexcept { pos_ += n; }

  // Fast scanning: the bytes available from the read position without a
  // refill (possibly empty); refill() makes more available, returning false
  // at the end of the file. Bytes before the read position may be dropped.
  std::string_view available() const noexcept { return {data_ + pos_, end_ - pos_}; }
  bool refill();

 private:
  int byteAt(std::size_t i) const noexcept {
    const auto c = static_cast<unsigned char>(data_[i]);
    return c == 0x1A ? -1 : c;
  }
  int peekSlow(std::size_t i);

  int fd_ = -1;
  bool memory_ = false;
  bool atEnd_ = false;  // no more bytes beyond end_ (end of file or 0x1A seen)
  const char* data_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace detail

// The library's unit-level state. `LineBuffer` is the front of ShapeFile's
// window; see detail::ShapeFile.
struct ZarkSourceState {
  detail::ShapeFile ShapeFile;
  bool ShapeFileOpen = false;
  std::int32_t LineCount = 0;  // the line the most recent token came from
  bool InComment = false;
  std::string ZarkMessage;  // the message of the last failed load
  TZARK_Object* TestShape = nullptr;

  // Reader-internal progress through the current line.
  bool readerEnded = false;      // the current load read its file to the end
  bool inLine = false;           // a line has been read and has bytes left
  bool freshLine = false;        // nothing handed out of the current line yet
  bool pendingLineFeed = false;  // the last token ended in a bare LF
  std::string scratch;           // holds a token whose inner comment was cut out
  char firstBlank = ' ';         // holds the one-byte token of a line's first blank
  std::string_view memoryInput;  // read instead of a file when set
  bool useMemoryInput = false;
  std::atomic<bool> loading{false};  // a LoadShape is under way
};

namespace detail {
extern ZarkSourceState zarkSourceState;
}

// The library's one state. Single-threaded by design; see ReaderBusyError.
inline ZarkSourceState& ZarkSource() noexcept { return detail::zarkSourceState; }

// The library's start state: reader ready, no file, empty texts, no model.
void InitializeZarkSource() noexcept;
// The library's end: closes a file still open, releases TestShape, empties
// ZarkMessage and the line buffer.
void FinalizeZarkSource() noexcept;

// Puts the reader into the ready state, closing a file still open, so that
// the next ReadWord opens its file afresh from the first line.
void ResetTokenReader() noexcept;

// Hands out the next raw token: the bytes up to and including the first
// delimiter of the rest of the line (all of it if there is none). Opens
// `FileName` first when the reader is ready; open and read failures throw
// InOutError and leave the reader ready (open) or open (read). The view stays
// valid until the next call. Empty exactly when the file has ended.
std::string_view ReadWordView(const std::string& FileName);

// Hands out the next token with comments removed and blanks trimmed; blank
// results are skipped. Empty only when the file has ended. Same validity.
std::string_view ReadTokenView(const std::string& FileName);

// The same two operations with their classic signatures (Token by reference).
void ReadWord(const std::string& FileName, std::string& Token);
void ReadToken(const std::string& FileName, std::string& Token);

// Makes the next ReadWord read `bytes` instead of opening a file (the reader
// must be ready). For tests and fuzzers; `bytes` must outlive the reading.
void OpenTokenReaderOnMemory(std::string_view bytes);

}  // namespace vemu
