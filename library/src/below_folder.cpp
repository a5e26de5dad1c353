#include "zark/below_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace vemu {

FolderFd::FolderFd(FolderFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderFd& FolderFd::operator=(FolderFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderFd::~FolderFd() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the single name `part` in `at`; -1 with errno, ELOOP for a link.
int openPart(int at, const std::string& part, bool make) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::openat(at, part.c_str(), kFolderFlags);
    if (fd >= 0) return fd;
    const int error = errno;
    if (error == ENOENT && make && attempt == 0) {
      // Made here or by another worker at the same moment: open it either way.
      if (::mkdirat(at, part.c_str(), 0777) == 0 || errno == EEXIST) continue;
      return -1;
    }
    // O_NOFOLLOW meets a link as ELOOP, and O_DIRECTORY a link to a file as
    // ENOTDIR on some systems: look at what is there.
    struct stat st {};
    if ((error == ELOOP || error == ENOTDIR) &&
        ::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      errno = ELOOP;
    } else {
      errno = error;
    }
    return -1;
  }
  return -1;
}

}  // namespace

FolderFd openFolderBelow(int root, std::string_view relative, bool make,
                         BelowFailure& failure) noexcept {
  failure = BelowFailure{};
  try {
    FolderFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current.isOpen()) {
      failure.errnoValue = errno;
      return FolderFd();
    }
    std::string part;
    for (std::size_t start = 0; start <= relative.size();) {
      std::size_t end = relative.find('/', start);
      if (end == std::string_view::npos) end = relative.size();
      part.assign(relative.substr(start, end - start));
      start = end + 1;
      if (part.empty() || part == ".") continue;
      failure.partEnd = end;
      if (part == "..") {
        failure.errnoValue = EINVAL;
        return FolderFd();
      }
      FolderFd next(openPart(current.get(), part, make));
      if (!next.isOpen()) {
        failure.errnoValue = errno;
        return FolderFd();
      }
      current = std::move(next);
    }
    failure.partEnd = 0;
    return current;
  } catch (...) {
    failure.errnoValue = ENOMEM;
    return FolderFd();
  }
}

FolderRoot::FolderRoot(std::string path) : path_(std::move(path)) {
  const int fd = ::open(path_.empty() ? "." : path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
  } else {
    fd_ = FolderFd(fd);
  }
}

bool FolderRoot::relativeOf(std::string_view fileName, std::string_view& relative) const {
  std::string_view root = path_;
  if (!fileName.starts_with(root)) return false;
  std::string_view rest = fileName.substr(root.size());
  // "out" owns "out/a", not "outer/a"; "out/" owns "out/a" as well.
  if (!root.empty() && root.back() != '/' && !rest.starts_with('/')) return false;
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return false;
  relative = rest;
  return true;
}

}  // namespace vemu
