#pragma once

// Writing everything to a file descriptor: the one loop that retries writes
// a signal interrupts or that take only part of the bytes.

#include <cstddef>

#include "zark/text_sink.h"

namespace vemu {

// Writes all `size` bytes of `data` to `fd`, retrying a write that a signal
// interrupted (EINTR) and going on after one that took only part. True when
// every byte was written; false, with errno set, as soon as a write fails
// (ENOSPC when a write takes nothing, as a full disk may). Async-signal-safe.
[[nodiscard]] bool writeAll(int fd, const void* data, std::size_t size) noexcept;

// A descriptor as a sink for text: every write goes through writeAll.
class DescriptorSink final : public TextSink {
 public:
  explicit DescriptorSink(int fd) noexcept : fd_(fd) {}
  bool write(const char* data, std::size_t size) noexcept override;
  // The errno of the write that failed, 0 while none did.
  int error() const noexcept { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

}  // namespace vemu
