#pragma once

// The temporary file a save writes beside its target, the sink that writes
// it, and the process' table of such files that a signal handler can clear.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

#include "zark/text_sink.h"

namespace vemu::detail {

// Notes `path` in the folder open as `at` among the temporary files of this
// process, before this thread makes the file: its slot, or -1 when none is
// free or the path is too long (that file is then only left to the usual
// cleanup), or kTempClosed once the process is ending at once
// (removeTemporaryFilesNow): no file may be made any more.
inline constexpr int kTempClosed = -2;
int noteTemp(int at, const std::string& path) noexcept;
// Marks the slot's file as made (-1: none).
void tempMade(int slot) noexcept;
// Frees the slot (-1: none) once its file is gone or put in place.
void forgetTemp(int slot) noexcept;

// A file descriptor as a sink, with the test hook that makes it run full
// and the writeback started as the file grows.
class FileSink final : public TextSink {
 public:
  explicit FileSink(int fd) noexcept : fd_(fd) {}

  bool write(const char* data, std::size_t size) noexcept override;

  // The errno of the write that failed.
  int error() const noexcept { return error_; }

 private:
  static constexpr std::size_t kWritebackBytes = std::size_t{8} << 20;
  int fd_;
  int error_ = 0;
  std::size_t written_ = 0;
  std::size_t started_ = 0;  // bytes whose writeback has been started
};

// The temporary file beside the target. Until commit() it is closed and
// removed on every way out, so a failed save leaves nothing behind.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty() && !committed_) ::unlinkat(at_, path_.c_str(), 0);
    forgetTemp(slot_);
  }

  // Creates ".<name>.vemu-XXXXXX" in `folder` (empty or ending in '/'),
  // taken relative to the folder open as `at` (AT_FDCWD: the current one).
  // Mode 0666 lets the umask decide, as for any new file. Returns 0, or the
  // errno of the failure.
  int create(const std::string& folder, std::string_view name, int at = AT_FDCWD) {
    at_ = at;
    // Leave room in the name for the prefix and suffix under NAME_MAX.
    if (name.size() > 200) name = name.substr(0, 200);
    std::uint64_t seed = nextSeed();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = folder;
      path += '.';
      path += name;
      path += ".vemu-";
      for (int i = 0; i < 6; ++i) {
        static constexpr char kAlphabet[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        path += kAlphabet[seed % 62];
        seed /= 62;
      }
      // Noted before it is made: a process ended at once between the two
      // would otherwise leave the file behind.
      const int slot = noteTemp(at, path);
      if (slot == kTempClosed) return ECANCELED;
      const int fd =
          ::openat(at, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        tempMade(slot);
        fd_ = fd;
        path_ = std::move(path);
        slot_ = slot;
        return 0;
      }
      const int error = errno;
      forgetTemp(slot);
      if (error != EEXIST) return error;
      seed = nextSeed();
    }
    return EEXIST;
  }

  int fd() const noexcept { return fd_; }
  const std::string& path() const noexcept { return path_; }

  bool close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    // Even an interrupted close releases the descriptor; the data may be
    // lost, so any error counts as a failed save.
    return ::close(fd) == 0;
  }

  void commit() noexcept { committed_ = true; }
  // Hands the file's place among the temporary files over to the caller,
  // who now owns the file (see forgetTemp).
  int releaseSlot() noexcept { return std::exchange(slot_, -1); }

 private:
  static std::uint64_t nextSeed() noexcept {
    static std::uint64_t counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x =
        static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
        (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15u);
    // splitmix64 finaliser: spreads the bits over the six characters.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
  }

  int fd_ = -1;
  int slot_ = -1;
  int at_ = AT_FDCWD;
  std::string path_;
  bool committed_ = false;
};

}  // namespace vemu::detail
