/*
 * Loops over partial writes until a whole buffer has reached a descriptor; the sink keeps the
 * errno of a failure.
 */
#include "zark/descriptor_write.h"

#include <unistd.h>

#include <cerrno>

namespace vemu {

bool writeAll(int fd, const void* data, std::size_t size) noexcept {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress: as good as full
      errno = ENOSPC;
      return false;
    }
    // After a write of 300 of 1000 bytes, the next round tries the remaining 700.
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool DescriptorSink::write(const char* data, std::size_t size) noexcept {
  if (writeAll(fd_, data, size)) return true;
  // Copied at once, since later calls may overwrite errno.
  error_ = errno;
  return false;
}

}  // namespace vemu
