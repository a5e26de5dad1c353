#include "zark/token_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "token_cursor.h"
#include "zark/errors.h"
#include "zark/work_watch.h"
#include "zark/zark_source.h"

namespace vemu {
namespace {

// Byte classes for the scanners. CR ends a line; a bare LF is a blank inside
// the line (it separates tokens) that also counts as a line end.
enum ByteClass : unsigned char { kWord = 0, kBlank, kPunct, kCarriageReturn, kLineFeed };

constexpr std::array<unsigned char, 256> makeClasses() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c <= 0x20; ++c) table[static_cast<std::size_t>(c)] = kBlank;
  table['\r'] = kCarriageReturn;
  table['\n'] = kLineFeed;
  for (char c : {',', '(', ')', '{', '}', '[', ']', '`', '"', '\''})
    table[static_cast<unsigned char>(c)] = kPunct;
  return table;
}
constexpr std::array<unsigned char, 256> kClass = makeClasses();

inline unsigned char classOf(char c) { return kClass[static_cast<unsigned char>(c)]; }

// The number of word bytes (neither blank nor punctuation) at the start of
// [p, p + n). Sixteen bytes at a time where SSE2 is there (every x86-64):
// a token is mostly a number of some twenty bytes.
std::size_t wordLength(const char* p, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i blankTop = _mm_set1_epi8(0x20);
    const __m128i punct[10] = {_mm_set1_epi8(','), _mm_set1_epi8('('), _mm_set1_epi8(')'),
                               _mm_set1_epi8('{'), _mm_set1_epi8('}'), _mm_set1_epi8('['),
                               _mm_set1_epi8(']'), _mm_set1_epi8('`'), _mm_set1_epi8('"'),
                               _mm_set1_epi8('\'')};
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      __m128i stop = _mm_cmpeq_epi8(_mm_min_epu8(v, blankTop), v);  // v <= 0x20
      for (const __m128i& c : punct) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, c));
      const int mask = _mm_movemask_epi8(stop);
      if (mask != 0)
        return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  while (i < n && classOf(p[i]) == kWord) ++i;
  return i;
}

constexpr std::size_t kInitialBuffer = std::size_t{256} << 10;

std::string_view trimBlanks(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && isBlank(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && isBlank(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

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
  // `base` is the offset in the input of its first byte.
  void openMemory(std::string_view bytes, std::uint64_t base = 0) noexcept;
  // Reads the open file `fd` (now owned) from byte `offset` on, by
  // positioned reads: a second reader of a file another reader has open.
  void openAt(int fd, std::uint64_t offset);
  // The open file, or -1 (none, or bytes in memory).
  int fd() const noexcept { return fd_; }
  void close() noexcept;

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

  // The offset in the input of `p`, a byte of the window.
  std::uint64_t offsetOf(const char* p) const noexcept {
    return base_ + static_cast<std::uint64_t>(p - data_);
  }
  // Whether `p` points into the window (a token of the input itself rather
  // than a copy of one).
  bool inWindow(const char* p) const noexcept {
    const std::less_equal<const char*> notAfter;
    return data_ != nullptr && notAfter(data_, p) && std::less<const char*>()(p, data_ + end_);
  }
  // The offset in the input of the read position.
  std::uint64_t position() const noexcept { return base_ + pos_; }

 private:
  int byteAt(std::size_t i) const noexcept {
    const auto c = static_cast<unsigned char>(data_[i]);
    return c == 0x1A ? -1 : c;
  }
  int peekSlow(std::size_t i);
  // Reads the open file `fd` (now owned) through the buffer from here on,
  // its next byte being the input's byte `base`.
  void startReading(int fd, std::uint64_t base);

  int fd_ = -1;
  bool positional_ = false;   // reads with pread at readAt_
  std::uint64_t readAt_ = 0;  // the offset of the next pread
  bool memory_ = false;
  bool atEnd_ = false;  // no more bytes beyond end_ (end of file or 0x1A seen)
  const char* data_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t base_ = 0;  // the offset in the input of data_[0]
};

}  // namespace

// The reader's progress through the current file, beside the visible state.
struct detail::TokenCursor {
  ShapeFile file;
  bool readerEnded = false;      // the current load read its file to the end
  bool inLine = false;           // a line has been read and has bytes left
  bool freshLine = false;        // nothing handed out of the current line yet
  bool pendingLineFeed = false;  // the last token ended in a bare LF
  std::string scratch;           // holds a token whose inner comment was cut out
  // The raw word that scratch was made from, with the places of its comment.
  std::string_view scratchWord;
  std::size_t scratchOpen = 0;
  std::size_t scratchClose = 0;
  char firstBlank = ' ';         // holds the one-byte token of a line's first blank
  std::string_view memoryInput;  // read instead of a file when set
  bool useMemoryInput = false;
};

namespace {
using Cursor = detail::TokenCursor;

// Counts one more line, holding the count at its largest value. Returns
// whether it changed.
bool countLine(ZarkSourceState& s) noexcept {
  if (s.LineCount == std::numeric_limits<std::int32_t>::max()) return false;
  ++s.LineCount;
  return true;
}

}  // namespace

bool IsDelimiter(unsigned char c) noexcept { return kClass[c] != kWord; }

namespace {

std::atomic<WorkWatch*> loadWatch{nullptr};

}  // namespace

void setLoadWatch(WorkWatch* watch) noexcept { loadWatch.store(watch); }

namespace {

void ShapeFile::open(const std::string& path) {
  close();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw InOutError::fromErrno(errno);
  // A folder opens fine here but is no file to read: refuse it as the
  // access failure it is on systems that do not open folders at all.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw InOutError::fromErrno(err);
  }
  startReading(fd, 0);
}

void ShapeFile::openAt(int fd, std::uint64_t offset) {
  close();
  startReading(fd, offset);
  positional_ = true;
  readAt_ = offset;
}

void ShapeFile::startReading(int fd, std::uint64_t base) {
  fd_ = fd;  // owned from here, so close() releases it even without a buffer
  if (!buffer_) {
    buffer_ = std::make_unique<char[]>(kInitialBuffer);
    capacity_ = kInitialBuffer;
  }
  memory_ = false;
  atEnd_ = false;
  data_ = buffer_.get();
  pos_ = end_ = 0;
  base_ = base;
}

void ShapeFile::openMemory(std::string_view bytes, std::uint64_t base) noexcept {
  close();
  // Nothing after an end-of-file byte exists for the reader.
  if (const void* eof = std::memchr(bytes.data(), 0x1A, bytes.size())) {
    bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(eof) - bytes.data()));
  }
  memory_ = true;
  atEnd_ = true;
  data_ = bytes.data();
  pos_ = 0;
  end_ = bytes.size();
  base_ = base;
}

void ShapeFile::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  positional_ = false;
  memory_ = false;
  atEnd_ = false;
  data_ = buffer_.get();
  pos_ = end_ = 0;
  // A buffer grown for one huge token is not kept for the next file.
  if (capacity_ > kInitialBuffer) {
    buffer_.reset();
    capacity_ = 0;
    data_ = nullptr;
  }
}

bool ShapeFile::refill() {
  if (atEnd_ || fd_ < 0) return false;
  // Once a window of the file: often enough for a watcher, rare enough to
  // cost nothing.
  WorkWatch* const watch = loadWatch.load(std::memory_order_relaxed);
  if (watch != nullptr && watch->stopRequested.load(std::memory_order_relaxed)) {
    throw WorkStopped();
  }
  // The bytes before the read position are handed out already: drop them.
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    base_ += pos_;
    pos_ = 0;
  }
  if (end_ == capacity_) {
    // One token fills the whole window: grow it rather than cut the token.
    auto bigger = std::make_unique<char[]>(capacity_ * 2);
    std::memcpy(bigger.get(), buffer_.get(), end_);
    buffer_ = std::move(bigger);
    capacity_ *= 2;
    data_ = buffer_.get();
  }
  ssize_t got;
  do {
    got = positional_
              ? ::pread(fd_, buffer_.get() + end_, capacity_ - end_, static_cast<off_t>(readAt_))
              : ::read(fd_, buffer_.get() + end_, capacity_ - end_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw InOutError::fromErrno(errno);
  if (positional_) readAt_ += static_cast<std::uint64_t>(got);
  if (got == 0) {
    atEnd_ = true;
    return false;
  }
  const auto added = static_cast<std::size_t>(got);
  if (const void* eof = std::memchr(buffer_.get() + end_, 0x1A, added)) {
    const auto kept =
        static_cast<std::size_t>(static_cast<const char*>(eof) - (buffer_.get() + end_));
    end_ += kept;
    atEnd_ = true;
    return kept > 0;
  }
  end_ += added;
  if (watch != nullptr) watch->done.fetch_add(added, std::memory_order_relaxed);
  return true;
}

int ShapeFile::peekSlow(std::size_t i) {
  while (pos_ + i >= end_) {
    if (!refill()) return -1;
  }
  return byteAt(pos_ + i);
}

}  // namespace

// Constant-initialised, so it exists before any other unit's static
// initialisation could load a shape. clang 14 cannot evaluate libstdc++ 12's
// std::string constructor at compile time; built with it (the fuzz targets),
// the state is initialised before main instead.
#if defined(__clang__) && __clang_major__ < 15
ZarkSourceState detail::zarkSourceState;
#else
constinit ZarkSourceState detail::zarkSourceState;
#endif

namespace {
// Built on first use, so no other unit's static initialisation can run
// into it unmade.
Cursor& cursor() {
  static Cursor instance;
  return instance;
}
}  // namespace

void resetTokenReader() noexcept {
  Cursor& c = cursor();
  c.file.close();
  c.readerEnded = false;
  c.inLine = false;
  c.freshLine = false;
  c.pendingLineFeed = false;
  c.useMemoryInput = false;
  c.memoryInput = {};
  ZarkSourceState& s = zarkSource();
  s.ShapeFileOpen = false;
  s.InComment = false;
}

void initializeZarkSource() noexcept {
  ZarkSourceState& s = zarkSource();
  resetTokenReader();
  s.LineCount = 0;
  s.ZarkMessage.clear();
  s.zarkMessageCode = ZarkMessageCode::kNone;
  s.zarkMessageLine = 0;
  cursor().scratch.clear();
  FreeShape(s.TestShape);
}

void finalizeZarkSource() noexcept {
  ZarkSourceState& s = zarkSource();
  resetTokenReader();
  FreeShape(s.TestShape);
  s.ZarkMessage.clear();
  s.ZarkMessage.shrink_to_fit();
  s.zarkMessageCode = ZarkMessageCode::kNone;
  s.zarkMessageLine = 0;
  cursor().scratch.clear();
  cursor().scratch.shrink_to_fit();
}

void openTokenReaderOnMemory(std::string_view bytes) {
  resetTokenReader();
  Cursor& c = cursor();
  c.memoryInput = bytes;
  c.useMemoryInput = true;
}

namespace {

// Skips blanks up to the next word or punctuation byte, a CR or the end of
// the file, counting the bare LFs passed. A bare LF counts as a line end only
// when something follows it, as a CR LF at the very end starts no new line.
void skipBlanks(ZarkSourceState& s, ShapeFile& file) {
  bool lastWasLineFeed = false;
  for (;;) {
    const std::string_view window = file.available();
    std::size_t i = 0;
    while (i < window.size()) {
      const unsigned char cls = classOf(window[i]);
      if (cls == kBlank) {
        lastWasLineFeed = false;
      } else if (cls == kLineFeed) {
        lastWasLineFeed = countLine(s);
      } else {
        file.advance(i);
        return;
      }
      ++i;
    }
    file.advance(i);
    if (!file.refill()) {
      if (lastWasLineFeed) --s.LineCount;
      return;
    }
  }
}

// Consumes the CR that ends a line and an LF right after it.
void consumeLineEnd(ShapeFile& file) {
  file.advance(1);
  if (file.peek() == '\n') file.advance(1);
}

}  // namespace

namespace {

std::string_view readWordIn(ZarkSourceState& s, Cursor& c, const std::string& FileName) {
  if (c.readerEnded) return {};
  ShapeFile& file = c.file;
  if (!s.ShapeFileOpen) {
    if (c.useMemoryInput) {
      file.openMemory(c.memoryInput);
    } else {
      file.open(FileName);
    }
    s.ShapeFileOpen = true;
    s.InComment = false;
    s.LineCount = 0;
    c.inLine = false;
    c.freshLine = false;
    c.pendingLineFeed = false;
  }
  if (c.pendingLineFeed) {
    c.pendingLineFeed = false;
    if (file.peek() != -1) countLine(s);
  }

  for (;;) {
    if (!c.inLine) {
      if (file.peek() == -1) {
        file.close();
        s.ShapeFileOpen = false;
        c.readerEnded = true;
        return {};
      }
      c.inLine = true;
      c.freshLine = true;
      countLine(s);
    }

    if (c.freshLine) {
      // A fresh line is not trimmed yet: if it starts with a blank and holds
      // a word further on, that first blank is a token of its own.
      c.freshLine = false;
      const int first = file.peek();
      if (first != -1 && first != '\r' && isBlank(static_cast<unsigned char>(first))) {
        skipBlanks(s, file);
        const int next = file.peek();
        if (next != -1 && next != '\r') {
          c.firstBlank = static_cast<char>(first);
          return {&c.firstBlank, 1};
        }
      }
    } else {
      skipBlanks(s, file);
    }

    const int next = file.peek();
    if (next == -1) {
      c.inLine = false;
      continue;
    }
    if (next == '\r') {
      consumeLineEnd(file);
      c.inLine = false;
      continue;
    }

    // Cut at the first delimiter, which stays in the token as its last byte;
    // a CR or the end of the file ends the token without one.
    std::size_t length = 0;
    for (;;) {
      const std::string_view window = file.available();
      const std::size_t i = length + wordLength(window.data() + length, window.size() - length);
      if (i < window.size()) {
        const unsigned char cls = classOf(window[i]);
        if (cls == kCarriageReturn) {
          length = i;
        } else {
          length = i + 1;
          if (cls == kLineFeed) c.pendingLineFeed = true;
        }
        break;
      }
      length = i;
      if (!file.refill()) break;
    }
    const std::string_view token = file.view(length);
    file.advance(length);
    return token;
  }
}

}  // namespace

std::string_view readWordView(const std::string& FileName) {
  return readWordIn(zarkSource(), cursor(), FileName);
}

std::string_view detail::readTokenIn(ZarkSourceState& s, TokenCursor& c,
                                     const std::string& FileName) {
  std::string& scratch = c.scratch;
  for (;;) {
    std::string_view text;
    if (s.InComment) {
      for (;;) {
        const std::string_view word = readWordIn(s, c, FileName);
        if (word.empty()) {
          s.InComment = false;
          return {};
        }
        const std::size_t close = word.find("*/");
        if (close != std::string_view::npos) {
          text = word.substr(close + 2);
          s.InComment = false;
          break;
        }
      }
    } else {
      text = readWordIn(s, c, FileName);
      const std::size_t open = text.find("/*");
      if (open != std::string_view::npos) {
        // The "*" of "/*" may also close the comment: "/*/" is a whole one.
        const std::size_t close = text.find("*/", open + 1);
        if (close == std::string_view::npos) {
          text = text.substr(0, open);
          s.InComment = true;
        } else if (open == 0) {
          text = text.substr(close + 2);
        } else if (close + 2 == text.size()) {
          text = text.substr(0, open);
        } else {
          scratch.assign(text.substr(0, open));
          scratch.append(text.substr(close + 2));
          c.scratchWord = text;
          c.scratchOpen = open;
          c.scratchClose = close;
          text = scratch;
        }
      }
    }
    const std::string_view token = trimBlanks(text);
    if (token.empty() && s.ShapeFileOpen) continue;
    return token;
  }
}

std::string_view readTokenView(const std::string& FileName) {
  return detail::readTokenIn(zarkSource(), cursor(), FileName);
}

detail::TokenCursor& detail::sharedTokenCursor() noexcept { return cursor(); }

detail::TokenCursorPtr detail::makeTokenCursor() { return TokenCursorPtr(new TokenCursor); }

void detail::TokenCursorDeleter::operator()(TokenCursor* c) const noexcept { delete c; }

void detail::openSharedTokenReader(const std::string& FileName) {
  ZarkSourceState& s = zarkSource();
  Cursor& c = cursor();
  if (s.ShapeFileOpen || c.readerEnded) return;
  // As the first readWordView would.
  if (c.useMemoryInput) {
    c.file.openMemory(c.memoryInput);
  } else {
    c.file.open(FileName);
  }
  s.ShapeFileOpen = true;
  s.InComment = false;
  s.LineCount = 0;
  c.inLine = false;
  c.freshLine = false;
  c.pendingLineFeed = false;
}

int detail::sharedTokenReaderFd() noexcept { return cursor().file.fd(); }

void detail::openTokenCursorAt(ZarkSourceState& s, TokenCursor& c, int fd, std::uint64_t offset) {
  c.file.openAt(fd, offset);
  s.ShapeFileOpen = true;
  s.InComment = false;
  s.LineCount = 0;
}

void detail::openTokenCursorOnMemory(ZarkSourceState& s, TokenCursor& c, std::string_view bytes,
                                     std::uint64_t offset) {
  c.file.openMemory(bytes.substr(offset), offset);
  s.ShapeFileOpen = true;
  s.InComment = false;
  s.LineCount = 0;
}

std::optional<std::uint64_t> detail::tokenOffset(const TokenCursor& c,
                                                 std::string_view token) noexcept {
  if (!c.file.inWindow(token.data())) return std::nullopt;
  return c.file.offsetOf(token.data());
}

std::uint64_t detail::readPosition(const TokenCursor& c) noexcept { return c.file.position(); }

void detail::endSharedTokenReaderAs(const ZarkSourceState& from, std::int32_t lineOffset) noexcept {
  ZarkSourceState& s = zarkSource();
  Cursor& c = cursor();
  c.file.close();
  c.inLine = false;
  c.freshLine = false;
  c.pendingLineFeed = false;
  c.readerEnded = true;
  s.ShapeFileOpen = false;
  s.InComment = from.InComment;
  s.LineCount = lineOffset + from.LineCount;
}

detail::TokenSpan detail::tokenSpan(std::string_view token) noexcept {
  const Cursor& c = cursor();
  const ShapeFile& file = c.file;
  const std::less<const char*> before;
  const char* scratch = c.scratch.data();
  if (before(token.data(), scratch) || !before(token.data(), scratch + c.scratch.size())) {
    const std::uint64_t begin = file.offsetOf(token.data());
    return {begin, begin + token.size(), 0, 0};
  }
  // A comment was cut out of the raw word: the token is what stood before
  // the comment and what follows it, up to the word's ending blank.
  const std::string_view word = c.scratchWord;
  const std::uint64_t begin = file.offsetOf(word.data());
  const std::size_t after = c.scratchClose + 2;
  std::size_t end = word.size();
  while (end > after && isBlank(static_cast<unsigned char>(word[end - 1]))) --end;
  if (end == after) return {begin, begin + c.scratchOpen, 0, 0};
  return {begin, begin + end, begin + c.scratchOpen, begin + after};
}

void ReadWord(const std::string& FileName, std::string& Token) {
  Token.assign(readWordView(FileName));
}

void ReadToken(const std::string& FileName, std::string& Token) {
  Token.assign(readTokenView(FileName));
}

}  // namespace vemu
