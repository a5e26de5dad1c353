#include "save_temp.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "zark/descriptor_write.h"
#include "zark/shape_save.h"

namespace vemu {
namespace detail {
namespace {

std::size_t failWriteAfterBytes = kNoWriteFailure;

// The temporary files of this process, where a signal handler can remove
// them without taking a lock or allocating. A slot is claimed and filled,
// marked as being made by its thread, and marked made once the file is
// there; the handler closes the table to new files first, so a file is
// either refused or waited for, whichever thread the handler runs on.
constexpr std::size_t kTempSlots = 1024;
constexpr int kSlotFree = 0;
constexpr int kSlotFilling = 1;
constexpr int kSlotMaking = 2;
constexpr int kSlotReady = 3;
// Zero-initialised, so that the table costs no bytes of the program.
struct TempSlot {
  std::atomic<int> state{kSlotFree};
  int at;       // set with the path
  pid_t maker;  // the thread making the file
  char path[1024];
};
TempSlot tempSlots[kTempSlots];
std::atomic<bool> tempFilesClosed{false};

pid_t thisThread() noexcept { return static_cast<pid_t>(::syscall(SYS_gettid)); }

}  // namespace

int noteTemp(int at, const std::string& path) noexcept {
  if (path.size() >= sizeof(TempSlot::path)) return tempFilesClosed.load() ? kTempClosed : -1;
  for (std::size_t i = 0; i < kTempSlots; ++i) {
    int expected = kSlotFree;
    if (!tempSlots[i].state.compare_exchange_strong(expected, kSlotFilling)) continue;
    tempSlots[i].at = at;
    tempSlots[i].maker = thisThread();
    std::memcpy(tempSlots[i].path, path.c_str(), path.size() + 1);
    tempSlots[i].state.store(kSlotMaking);
    // After the mark: a handler that closed the table before it is refused
    // here; one that closes it later sees the mark and waits.
    if (tempFilesClosed.load()) {
      tempSlots[i].state.store(kSlotFree);
      return kTempClosed;
    }
    return static_cast<int>(i);
  }
  return tempFilesClosed.load() ? kTempClosed : -1;
}

void tempMade(int slot) noexcept {
  if (slot >= 0) tempSlots[slot].state.store(kSlotReady);
}

void forgetTemp(int slot) noexcept {
  if (slot >= 0) tempSlots[slot].state.store(kSlotFree);
}

void reopenTemporaryFilesForTesting() noexcept { tempFilesClosed.store(false); }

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
  detail::tempFilesClosed.store(true);
  const pid_t self = detail::thisThread();
  for (detail::TempSlot& slot : detail::tempSlots) {
    int state = slot.state.load();
    // Another thread making its file gets to finish (an openat), a second
    // at most, so that the file is removed here. This thread's own file was
    // made, or never will be.
    for (int waits = 0; state == detail::kSlotMaking && slot.maker != self && waits < 1000;
         ++waits) {
      const timespec pause{0, 1000000};
      ::nanosleep(&pause, nullptr);
      state = slot.state.load();
    }
    if (state == detail::kSlotReady || state == detail::kSlotMaking) {
      ::unlinkat(slot.at, slot.path, 0);
    }
  }
}

}  // namespace vemu
