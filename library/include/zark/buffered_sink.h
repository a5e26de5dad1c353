#pragma once

// Text gathered into large chunks before it reaches a sink: the writers
// produce it a line, a number or a value at a time, far too little for a
// write each.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "zark/text_sink.h"

namespace vemu {

class BufferedSink final : public TextSink {
 public:
  // Gathers into `buffer`, `capacity` bytes that the caller owns and keeps
  // for the sink's life.
  BufferedSink(TextSink& sink, char* buffer, std::size_t capacity) noexcept
      : sink_(sink), buffer_(buffer), capacity_(capacity) {}

  // Takes `size` bytes; a piece as large as the buffer bypasses it. False
  // as soon as the sink refused.
  bool write(const char* data, std::size_t size) noexcept override {
    if (size > capacity_ - used_) {
      if (!flush()) return false;
      if (size >= capacity_) return sink_.write(data, size);
    }
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
    return true;
  }
  bool text(std::string_view s) noexcept { return write(s.data(), s.size()); }

  // Room for `bytes` (at most the capacity) at cursor(), flushing first when
  // there is too little; then advanceTo() the end of what was put there.
  bool reserve(std::size_t bytes) noexcept { return capacity_ - used_ >= bytes || flush(); }
  char* cursor() noexcept { return buffer_ + used_; }
  void advanceTo(char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_); }

  // Hands what was gathered to the sink.
  bool flush() noexcept {
    if (used_ == 0) return true;
    const bool ok = sink_.write(buffer_, used_);
    used_ = 0;
    return ok;
  }

 private:
  TextSink& sink_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace vemu
