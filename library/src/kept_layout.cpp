#include "zark/kept_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "buffered_sink.h"
#include "v_span_hook.h"
#include "zark/descriptor_write.h"
#include "zark/number_parse.h"
#include "zark/number_text.h"
#include "zark/shape_reader.h"
#include "zark/token_reader.h"

namespace vemu {
namespace {

// The chunks in which the input, the notes and the output move: together
// less than the default writer's one buffer.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A file in the temporary folder that has no name: it lives until closed,
// and nothing of it is left whatever ends the program. -1 with errno.
int unnamedTemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return fd;
  // A file system without unnamed files: make one and take its name away.
  std::string name = folder + "/.vemu-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// Reads up to `size` bytes at `offset`; the count, 0 at the end, -1 with errno.
ssize_t readAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
  ssize_t n;
  do {
    n = ::pread(fd, data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

namespace detail {

// The places of the V numbers, in file order, as a run of variable-length
// numbers: the gap from the end of the previous V, the length (doubled, plus
// one when a comment splits the number), and for a split number where its
// comment starts and how long it is. A regular file takes three bytes or so
// a vertex.
class VSpanLog final : public detail::VSpanRecorder {
 public:
  VSpanLog() = default;
  VSpanLog(const VSpanLog&) = delete;
  VSpanLog& operator=(const VSpanLog&) = delete;
  ~VSpanLog() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Drops every note; room for a chunk and one more note, so that the
  // notes in memory never take more than that.
  void clear() {
    memory_.clear();
    memory_.reserve(kChunkBytes + kMaxNoteBytes);
    spilled_ = 0;
    count_ = 0;
    previousEnd_ = 0;
  }

  void add(const detail::TokenSpan& span) override {
    assert(span.begin >= previousEnd_ && span.end > span.begin);
    const bool split = span.commentEnd != 0;
    put(span.begin - previousEnd_);
    put(((span.end - span.begin) << 1) | (split ? 1 : 0));
    if (split) {
      put(span.commentBegin - span.begin);
      put(span.commentEnd - span.commentBegin);
    }
    previousEnd_ = span.end;
    ++count_;
    if (memory_.size() >= kChunkBytes && !spillFailed_) spill();
  }

  std::uint64_t count() const noexcept { return count_; }
  int fd() const noexcept { return fd_; }
  std::uint64_t spilledBytes() const noexcept { return spilled_; }
  const std::vector<unsigned char>& memory() const noexcept { return memory_; }

 private:
  void put(std::uint64_t value) {
    while (value >= 0x80) {
      memory_.push_back(static_cast<unsigned char>(value | 0x80));
      value >>= 7;
    }
    memory_.push_back(static_cast<unsigned char>(value));
  }

  // Moves the notes in memory to the end of the file. Where no file can be
  // had or written, they stay in memory from then on: that costs memory, not
  // the conversion.
  void spill() {
    if (fd_ < 0) fd_ = unnamedTemporaryFile();
    // Written in order at the file's end: the reads take their place with
    // pread and never move it.
    if (fd_ < 0 || !writeAll(fd_, memory_.data(), memory_.size())) {
      spillFailed_ = true;
      return;
    }
    spilled_ += memory_.size();
    memory_.clear();
  }

  // Four numbers of up to ten bytes each.
  static constexpr std::size_t kMaxNoteBytes = 40;

  std::vector<unsigned char> memory_;  // the notes after the first spilled_ bytes
  int fd_ = -1;
  bool spillFailed_ = false;
  std::uint64_t spilled_ = 0;  // bytes of notes in the file
  std::uint64_t count_ = 0;
  std::uint64_t previousEnd_ = 0;
};

}  // namespace detail

struct KeptLayoutInput::State {
  ~State() {
    if (fd >= 0) ::close(fd);
  }
  std::string loadPath;
  int fd = -1;  // the input, held open (file() only)
  int error = 0;
  int openError = 0;  // why the path could not be opened as a file to copy
  bool inMemory = false;
  std::string_view memory;  // the input (bytes() only)
  // The input's size, modification and change times when it was opened.
  std::uint64_t size = 0;
  timespec modified{};
  timespec changed{};
  detail::VSpanLog spans;
};

namespace {

void noteFile(KeptLayoutInput::State& state, const struct stat& st) noexcept {
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.modified = st.st_mtim;
  state.changed = st.st_ctim;
}

bool sameTime(const timespec& a, const timespec& b) noexcept {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The modification time can be set back (touch -r) after an edit; the change
// time cannot, and every write moves it.
bool sameFile(const KeptLayoutInput::State& state, const struct stat& st) noexcept {
  return S_ISREG(st.st_mode) && state.size == static_cast<std::uint64_t>(st.st_size) &&
         sameTime(state.modified, st.st_mtim) && sameTime(state.changed, st.st_ctim);
}

// Copies a stream to its end into `to`: 0, or the errno of the failure.
int copyStream(int from, int to) {
  std::vector<char> buffer(kChunkBytes);
  for (;;) {
    ssize_t got;
    do {
      got = ::read(from, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got))) return errno;
  }
}

}  // namespace

KeptLayoutInput::KeptLayoutInput() : state_(std::make_unique<State>()) {}
KeptLayoutInput::KeptLayoutInput(KeptLayoutInput&& other) noexcept = default;
KeptLayoutInput& KeptLayoutInput::operator=(KeptLayoutInput&& other) noexcept = default;
KeptLayoutInput::~KeptLayoutInput() = default;

int KeptLayoutInput::error() const noexcept { return state_->error; }
const std::string& KeptLayoutInput::loadPath() const noexcept { return state_->loadPath; }
std::uint64_t KeptLayoutInput::vNumbersNoted() const noexcept { return state_->spans.count(); }

KeptLayoutInput KeptLayoutInput::file(const std::string& path) {
  KeptLayoutInput input;
  State& state = *input.state_;
  state.loadPath = path;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat st {};
  if (fd < 0) {
    state.openError = errno;
    return input;
  }
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) ||
                                 S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode))) {
    // A folder and the like: the load says what is wrong with it.
    state.openError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return input;
  }
  if (!S_ISREG(st.st_mode)) {
    const int copy = unnamedTemporaryFile();
    const int error = copy < 0 ? errno : copyStream(fd, copy);
    ::close(fd);
    if (error != 0 || ::fstat(copy, &st) != 0) {
      state.error = error != 0 ? error : errno;
      if (copy >= 0) ::close(copy);
      return input;
    }
    fd = copy;
  }
  state.fd = fd;
  noteFile(state, st);
  // The load reads through the descriptor: the very file the write copies,
  // whatever happens to the path meanwhile.
  state.loadPath = descriptorPath(fd);
  return input;
}

KeptLayoutInput KeptLayoutInput::bytes(std::string_view bytes) {
  KeptLayoutInput input;
  input.state_->inMemory = true;
  input.state_->memory = bytes;
  return input;
}

KeptLayoutRecording::KeptLayoutRecording(KeptLayoutInput& input) {
  detail::VSpanLog& spans = input.state().spans;
  spans.clear();
  detail::setVSpanRecorder(&spans);
}

KeptLayoutRecording::~KeptLayoutRecording() { detail::setVSpanRecorder(nullptr); }

namespace {

// How a copy stopped early.
enum class Stop { kNone, kSink, kInput, kChanged };

// Stop::kNone while the held input is still the text the model was read
// from.
Stop unchanged(const KeptLayoutInput::State& state, KeptLayoutResult& result) {
  if (state.inMemory) return Stop::kNone;
  struct stat st {};
  if (::fstat(state.fd, &st) != 0) {
    result.errnoValue = errno;
    return Stop::kInput;
  }
  return sameFile(state, st) ? Stop::kNone : Stop::kChanged;
}

// The notes read back in order.
class SpanReader {
 public:
  explicit SpanReader(const detail::VSpanLog& log) : log_(log) {}

  // The next span; false with `stop` set when the notes cannot be read.
  bool next(detail::TokenSpan& span, Stop& stop) {
    std::uint64_t gap = 0;
    std::uint64_t length = 0;
    if (!get(gap, stop) || !get(length, stop)) return false;
    span.begin = previousEnd_ + gap;
    span.end = span.begin + (length >> 1);
    span.commentBegin = span.commentEnd = 0;
    if ((length & 1) != 0) {
      std::uint64_t offset = 0;
      std::uint64_t size = 0;
      if (!get(offset, stop) || !get(size, stop)) return false;
      span.commentBegin = span.begin + offset;
      span.commentEnd = span.commentBegin + size;
    }
    previousEnd_ = span.end;
    return true;
  }

 private:
  bool get(std::uint64_t& value, Stop& stop) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (next_ == end_ && !refill(stop)) return false;
      const unsigned char byte = bytes_[next_++];
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    stop = Stop::kChanged;
    return false;
  }

  // The spilled notes first, then those in memory.
  bool refill(Stop& stop) {
    if (fileRead_ < log_.spilledBytes()) {
      if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kChunkBytes);
      const auto want = static_cast<std::size_t>(
          std::min<std::uint64_t>(kChunkBytes, log_.spilledBytes() - fileRead_));
      const ssize_t got = readAt(log_.fd(), buffer_.get(), want, fileRead_);
      if (got <= 0) {
        stop = Stop::kInput;
        return false;
      }
      fileRead_ += static_cast<std::uint64_t>(got);
      bytes_ = reinterpret_cast<const unsigned char*>(buffer_.get());
      next_ = 0;
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (!memoryRead_) {
      memoryRead_ = true;
      bytes_ = log_.memory().data();
      next_ = 0;
      end_ = log_.memory().size();
      if (end_ > 0) return true;
    }
    stop = Stop::kChanged;  // fewer notes than V numbers
    return false;
  }

  const detail::VSpanLog& log_;
  std::unique_ptr<char[]> buffer_;
  const unsigned char* bytes_ = nullptr;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::uint64_t fileRead_ = 0;
  bool memoryRead_ = false;
  std::uint64_t previousEnd_ = 0;
};

// The output, gathered into chunks: between two V numbers there are only a
// line or two, far too little for a write of its own.
class Output {
 public:
  explicit Output(TextSink& sink)
      : buffer_(std::make_unique_for_overwrite<char[]>(kChunkBytes)),
        sink_(sink, buffer_.get(), kChunkBytes) {}

  bool write(const char* data, std::size_t size) noexcept { return sink_.write(data, size); }
  bool flush() noexcept { return sink_.flush(); }

 private:
  std::unique_ptr<char[]> buffer_;
  detail::BufferedSink sink_;
};

// The input read front to back once more, for the bytes to copy: every byte,
// also those after an end-of-file byte that the reader never reads.
class InputCopy {
 public:
  explicit InputCopy(const KeptLayoutInput::State& state) : state_(state) {
    if (!state_.inMemory) buffer_ = std::make_unique_for_overwrite<char[]>(kChunkBytes);
  }

  int error() const noexcept { return error_; }

  // Copies the input up to `offset` to `out`.
  Stop copyTo(std::uint64_t offset, Output& out) {
    while (position_ < offset) {
      std::string_view ahead;
      if (const Stop stop = bytesAhead(ahead); stop != Stop::kNone) return stop;
      if (ahead.empty()) return Stop::kChanged;  // the input ends too soon
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(ahead.size(), offset - position_));
      if (!out.write(ahead.data(), n)) return Stop::kSink;
      consume(n);
    }
    return Stop::kNone;
  }

  // Takes the next `size` bytes into `text`.
  Stop take(std::uint64_t size, std::string& text) {
    text.clear();
    while (text.size() < size) {
      std::string_view ahead;
      if (const Stop stop = bytesAhead(ahead); stop != Stop::kNone) return stop;
      if (ahead.empty()) return Stop::kChanged;
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(ahead.size(), size - text.size()));
      text.append(ahead.data(), n);
      consume(n);
    }
    return Stop::kNone;
  }

  Stop copyRest(Output& out) {
    for (;;) {
      std::string_view ahead;
      if (const Stop stop = bytesAhead(ahead); stop != Stop::kNone) return stop;
      if (ahead.empty()) return Stop::kNone;
      if (!out.write(ahead.data(), ahead.size())) return Stop::kSink;
      consume(ahead.size());
    }
  }

  std::uint64_t position() const noexcept { return position_; }

 private:
  // The bytes from the current position on, read on demand; empty at the end.
  Stop bytesAhead(std::string_view& ahead) {
    if (state_.inMemory) {
      const std::string_view all = state_.memory;
      ahead = position_ < all.size() ? all.substr(static_cast<std::size_t>(position_))
                                     : std::string_view();
      return Stop::kNone;
    }
    if (next_ == end_) {
      const ssize_t got = readAt(state_.fd, buffer_.get(), kChunkBytes, position_);
      if (got < 0) {
        error_ = errno;
        return Stop::kInput;
      }
      next_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    ahead = {buffer_.get() + next_, end_ - next_};
    return Stop::kNone;
  }

  void consume(std::size_t n) noexcept {
    position_ += n;
    next_ += n;
  }

  const KeptLayoutInput::State& state_;
  std::unique_ptr<char[]> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::uint64_t position_ = 0;  // offset in the input of the next byte to copy
  int error_ = 0;
};

bool sameBits(double a, double b) noexcept {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Copies the input up to and through one V number: its own text when `value`
// is what the text reads as, the new number text otherwise.
Stop copyV(InputCopy& copy, Output& out, const detail::TokenSpan& span, double value,
           std::string& text, std::string& token, KeptLayoutResult& result) {
  if (span.begin < copy.position()) return Stop::kChanged;
  if (const Stop stop = copy.copyTo(span.begin, out); stop != Stop::kNone) return stop;
  if (const Stop stop = copy.take(span.end - span.begin, text); stop != Stop::kNone) return stop;
  const bool split = span.commentEnd != 0;
  const auto commentAt = static_cast<std::size_t>(span.commentBegin - span.begin);
  const auto commentSize = static_cast<std::size_t>(span.commentEnd - span.commentBegin);
  std::string_view word = text;
  if (split) {
    token.assign(text, 0, commentAt);
    token.append(text, commentAt + commentSize);
    word = token;
  }
  double original = 0.0;
  if (tryParseNumber(word, original) != NumberStatus::kOk) {
    return Stop::kChanged;
  }
  ++result.vNumbers;
  if (sameBits(original, value)) {
    return out.write(text.data(), text.size()) ? Stop::kNone : Stop::kSink;
  }
  char number[kNumberTextMax];
  const char* end = numberTextTo(number, value, '.');
  if (!out.write(number, static_cast<std::size_t>(end - number))) return Stop::kSink;
  // The comment that split the old number follows the new one whole.
  if (split && !out.write(text.data() + commentAt, commentSize)) return Stop::kSink;
  ++result.rewritten;
  return Stop::kNone;
}

Stop writeText(const KeptLayoutInput& input, const TZARK_Object* shape, TextSink& sink,
               KeptLayoutResult& result) {
  result = KeptLayoutResult{};
  const KeptLayoutInput::State& state = input.state();
  if (!state.inMemory && state.fd < 0) {
    result.errnoValue = state.error != 0 ? state.error : state.openError;
    return Stop::kInput;
  }
  // The file is held open, so it is the same file; it may have been
  // written since, though, before the copy or while it ran.
  if (const Stop stop = unchanged(state, result); stop != Stop::kNone) return stop;

  InputCopy copy(state);
  Output out(sink);
  SpanReader spans(state.spans);
  std::string text;
  std::string token;
  std::uint64_t seen = 0;
  Stop stop = Stop::kNone;
  forEachVertex(shape, [&](const TZARK_Primitive& prim, const TZARK_Vertex& v) {
    if (stop != Stop::kNone || (prim.Kind != pkUVPoly && prim.Kind != pkUVShade)) return;
    detail::TokenSpan span;
    if (++seen > state.spans.count()) {
      stop = Stop::kChanged;  // not the model that was loaded from this input
    } else if (spans.next(span, stop)) {
      stop = copyV(copy, out, span, v.V, text, token, result);
    }
  });
  if (stop == Stop::kNone && seen != state.spans.count()) stop = Stop::kChanged;
  if (stop == Stop::kNone) stop = copy.copyRest(out);
  if (stop == Stop::kNone) stop = unchanged(state, result);
  if (stop == Stop::kNone && !out.flush()) stop = Stop::kSink;
  if (stop == Stop::kInput && result.errnoValue == 0) result.errnoValue = copy.error();
  return stop;
}

bool finish(Stop stop, KeptLayoutResult& result) noexcept {
  switch (stop) {
    case Stop::kNone:
      return true;
    case Stop::kSink:
      break;
    case Stop::kInput:
      result.problem = KeptLayoutProblem::kInputUnreadable;
      break;
    case Stop::kChanged:
      result.problem = KeptLayoutProblem::kInputChanged;
      break;
  }
  return false;
}

// The kept-layout text as a save's producer.
class KeptText final : public TextProducer {
 public:
  KeptText(const KeptLayoutInput& input, const TZARK_Object* shape, KeptLayoutResult& result)
      : input_(input), shape_(shape), result_(result) {}
  bool produce(TextSink& sink) override {
    return finish(writeText(input_, shape_, sink, result_), result_);
  }

 private:
  const KeptLayoutInput& input_;
  const TZARK_Object* shape_;
  KeptLayoutResult& result_;
};

}  // namespace

bool writeKeptLayoutText(const KeptLayoutInput& input, const TZARK_Object* Shape, TextSink& sink,
                         KeptLayoutResult& result) {
  return finish(writeText(input, Shape, sink, result), result);
}

bool saveKeptLayout(const std::string& FileName, const KeptLayoutInput& input,
                    const TZARK_Object* Shape, SaveFailure& why,
                    KeptLayoutResult& result) noexcept {
  result = KeptLayoutResult{};
  KeptText text(input, Shape, result);
  return saveText(FileName, text, why);
}

bool addKeptLayout(SaveGroup& group, std::size_t tag, const std::string& FileName,
                   const KeptLayoutInput& input, const TZARK_Object* Shape, SaveFailure& why,
                   KeptLayoutResult& result) noexcept {
  result = KeptLayoutResult{};
  KeptText text(input, Shape, result);
  return group.add(tag, FileName, text, why);
}

}  // namespace vemu
