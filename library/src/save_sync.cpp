/*
 * Flushes files, folders and whole file systems to disk. The path versions open a descriptor
 * through openForSync, sync it and close it, while one flag can make file and file system syncs
 * fail on demand.
 */
#include "save_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "zark/shape_save.h"

namespace vemu::detail {
namespace {

bool failSync = false;

}  // namespace

void syncFolder(const std::string& folder) noexcept {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The new file is complete either way; this only makes the rename durable.
  (void)::fsync(fd);
  ::close(fd);
}

bool syncFile(int fd) noexcept {
  if (failSync) {
    errno = EIO;
    return false;
  }
  // A signal can interrupt the fsync before it is done, so only other errors count as failure.
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

int openForSync(int at, const std::string& path) noexcept {
  const int fd = ::openat(at, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::openat(at, path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool syncPath(int at, const std::string& path) noexcept {
  const int fd = openForSync(at, path);
  if (fd < 0) return false;
  const bool synced = syncFile(fd);
  // Kept across close(), which may overwrite the errno the caller reads.
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

bool syncFileSystemOf(int at, const std::string& path) noexcept {
  // A caller that then falls back to syncPath gets EIO from syncFile.
  if (failSync) return false;
  const int fd = openForSync(at, path);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

void setSyncFailure(bool fail) noexcept { failSync = fail; }

}  // namespace vemu::detail
