#include "zark/shape_writer.h"

#include <memory>
#include <optional>

#include "parallel_text.h"
#include "shape_text_lines.h"
#include "zark/buffered_sink.h"

namespace vemu {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{256} << 10;

// Kept for the thread's life: a batch of small files would otherwise map,
// fault in and unmap the whole buffer for every file.
std::unique_ptr<char[]>& threadBuffer() {
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  return buffer;
}

}  // namespace

bool writeShapeText(const TZARK_Object* Shape, TextSink& sink, unsigned coresShare) {
  if (Shape == nullptr) return true;
  if (const std::optional<bool> written = detail::writeInParallel(Shape, sink, coresShare)) {
    return *written;
  }
  BufferedSink out(sink, threadBuffer().get(), kBufferBytes);
  detail::TextCursor cursor(Shape);
  return cursor.print(detail::TextCursor::kAllLines, out) && out.flush();
}

}  // namespace vemu
