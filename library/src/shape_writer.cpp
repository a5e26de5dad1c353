#include "zark/shape_writer.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "parallel_text.h"
#include "shape_text_lines.h"

namespace vemu::detail {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{256} << 10;

// Collects lines and hands them to the sink in large chunks.
class TextBuffer {
 public:
  explicit TextBuffer(ShapeTextSink& sink) : sink_(sink), data_(threadBuffer()) {}

  // Makes room for `bytes` (at most kBufferBytes) in the buffer.
  bool reserve(std::size_t bytes) { return kBufferBytes - used_ >= bytes || flush(); }
  char* cursor() noexcept { return data_.get() + used_; }
  void advanceTo(char* end) noexcept { used_ = static_cast<std::size_t>(end - data_.get()); }

  // Names have no length limit, so a long one bypasses the buffer.
  bool text(std::string_view s) {
    if (kBufferBytes - used_ >= s.size()) {
      std::memcpy(data_.get() + used_, s.data(), s.size());
      used_ += s.size();
      return true;
    }
    if (!flush()) return false;
    if (s.size() <= kBufferBytes) return text(s);
    return sink_.write(s.data(), s.size());
  }

  bool flush() {
    if (used_ == 0) return true;
    const bool ok = sink_.write(data_.get(), used_);
    used_ = 0;
    return ok;
  }

 private:
  // Kept for the thread's life: a batch of small files would otherwise map,
  // fault in and unmap the whole buffer for every file.
  static std::unique_ptr<char[]>& threadBuffer() {
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    return buffer;
  }

  ShapeTextSink& sink_;
  std::unique_ptr<char[]>& data_;
  std::size_t used_ = 0;
};

}  // namespace

bool writeShapeText(const TZARK_Object* Shape, ShapeTextSink& sink, unsigned coresShare) {
  if (Shape == nullptr) return true;
  if (const std::optional<bool> written = writeInParallel(Shape, sink, coresShare)) return *written;
  TextBuffer out(sink);
  TextCursor cursor(Shape);
  return cursor.print(TextCursor::kAllLines, out) && out.flush();
}

}  // namespace vemu::detail
