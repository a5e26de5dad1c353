#include "save_temp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "zark/descriptor_write.h"
#include "zark/shape_save.h"

namespace vemu {
namespace detail {
namespace {

std::size_t failWriteAfterBytes = kNoWriteFailure;

// The temporary files of this process, where a signal handler can remove
// them without taking a lock or allocating: a slot is claimed, filled and
// then marked ready; the handler removes the ready ones.
constexpr std::size_t kTempSlots = 1024;
constexpr int kSlotFree = 0;
constexpr int kSlotFilling = 1;
constexpr int kSlotReady = 2;
// Zero-initialised, so that the table costs no bytes of the program.
struct TempSlot {
  std::atomic<int> state{kSlotFree};
  int at;  // set with the path
  char path[1024];
};
TempSlot tempSlots[kTempSlots];

}  // namespace

int noteTemp(int at, const std::string& path) noexcept {
  if (path.size() >= sizeof(TempSlot::path)) return -1;
  for (std::size_t i = 0; i < kTempSlots; ++i) {
    int expected = kSlotFree;
    if (!tempSlots[i].state.compare_exchange_strong(expected, kSlotFilling)) continue;
    tempSlots[i].at = at;
    std::memcpy(tempSlots[i].path, path.c_str(), path.size() + 1);
    tempSlots[i].state.store(kSlotReady);
    return static_cast<int>(i);
  }
  return -1;
}

void forgetTemp(int slot) noexcept {
  if (slot >= 0) tempSlots[slot].state.store(kSlotFree);
}

bool FileSink::write(const char* data, std::size_t size) noexcept {
  std::size_t chunk = size;
  if (failWriteAfterBytes != kNoWriteFailure) {
    chunk = std::min(size, written_ < failWriteAfterBytes ? failWriteAfterBytes - written_ : 0);
  }
  if (!writeAll(fd_, data, chunk)) {
    error_ = errno;
    return false;
  }
  written_ += chunk;
  if (chunk < size) {  // the test hook's full disk
    error_ = ENOSPC;
    return false;
  }
  // Start writing back to the disk while the rest is still being made, so
  // that the final fsync finds little left to wait for. Best effort: the
  // fsync reports any error.
  if (written_ - started_ >= kWritebackBytes) {
    (void)::sync_file_range(fd_, static_cast<off_t>(started_),
                            static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
    started_ = written_;
  }
  return true;
}

void setWriteFailureAfterBytes(std::size_t bytes) noexcept { failWriteAfterBytes = bytes; }

}  // namespace detail

void removeTemporaryFilesNow() noexcept {
  for (detail::TempSlot& slot : detail::tempSlots) {
    if (slot.state.load() == detail::kSlotReady) ::unlinkat(slot.at, slot.path, 0);
  }
}

}  // namespace vemu
