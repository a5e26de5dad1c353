#pragma once

// Paths below a folder, reached from the folder's own descriptor one name at
// a time and never through a symbolic link: what is written below a folder
// stays inside it, whatever links are made there before or while it is
// written. POSIX only.

#include <cstddef>
#include <string>
#include <string_view>

namespace vemu {

// An open folder's descriptor, closed when it goes. Move-only.
class FolderFd {
 public:
  FolderFd() noexcept = default;
  // Takes over `fd` (may be -1).
  explicit FolderFd(int fd) noexcept : fd_(fd) {}
  FolderFd(FolderFd&& other) noexcept;
  FolderFd& operator=(FolderFd&& other) noexcept;
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  ~FolderFd();

  int get() const noexcept { return fd_; }
  bool isOpen() const noexcept { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Where openFolderBelow stopped.
struct BelowFailure {
  int errnoValue = 0;  // ELOOP: a symbolic link stands where a folder should
  // The length of the relative path up to the end of the part that failed:
  // relative.substr(0, partEnd) names it.
  std::size_t partEnd = 0;
};

// Opens the folder `relative` ('/'-separated names; empty and "." parts are
// skipped) below the open folder `root`, each part with O_NOFOLLOW |
// O_DIRECTORY from the folder before it. With `make`, a missing part is made
// (0777 less the umask); one that another process makes at the same moment is
// taken as found. An empty `relative` opens `root` itself again.
// Returns the open folder, or a closed one with `failure` set: a part that
// is a symbolic link (to a folder or not) fails with ELOOP and is left as it
// is; a ".." part fails with EINVAL, since it could lead out.
[[nodiscard]] FolderFd openFolderBelow(int root, std::string_view relative, bool make,
                                       BelowFailure& failure) noexcept;

// A folder that files are written below: opened once by the path the user
// named (links followed there), and every path below it reached from that
// descriptor by openFolderBelow. Its files are named by paths that begin
// with path() and a '/'.
class FolderRoot {
 public:
  // Opens `path`; when that fails, error() says why and every path below it
  // fails with that error.
  explicit FolderRoot(std::string path);

  const std::string& path() const noexcept { return path_; }
  int fd() const noexcept { return fd_.get(); }
  int error() const noexcept { return error_; }

  // The part of `fileName` below the root ("out/a/b.suf" under "out" is
  // "a/b.suf"), or false when `fileName` does not begin with the root's path
  // and a '/', or has nothing after them.
  [[nodiscard]] bool relativeOf(std::string_view fileName, std::string_view& relative) const;

 private:
  std::string path_;
  FolderFd fd_;
  int error_ = 0;
};

}  // namespace vemu
