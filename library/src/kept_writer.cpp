// The copy writer of a kept-layout conversion: the held input copied with
// only the changed V numbers written anew, into any sink or a save.

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kept_layout_state.h"
#include "zark/buffered_sink.h"
#include "zark/kept_layout.h"
#include "zark/number_parse.h"
#include "zark/number_text.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"

namespace vemu {
namespace {

using detail::kChunkBytes;
using detail::readAt;
using detail::sameFile;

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
  BufferedSink sink_;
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
