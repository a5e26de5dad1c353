/*
 * Finds the file a path finally leads to by following symlinks by hand, one lstat and one readLink
 * per hop, so the caller learns the real path as well as its stat data.
 */
#include "save_target.h"

#include <unistd.h>

#include <cerrno>

namespace vemu::detail {
namespace {

bool readLink(const std::string& path, std::string& link) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink cuts a long link short without an error, so a full buffer may hold only part: 256
    // bytes read into 256 means another try with 512.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      link.assign(buffer.data(), static_cast<std::size_t>(n));
      if (link.empty()) errno = ENOENT;
      return !link.empty();
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool resolveTarget(const std::string& path, std::string& target, struct stat& info, bool& exists) {
  target = path;
  for (int hops = 0; hops <= 40; ++hops) {
    if (::lstat(target.c_str(), &info) != 0) {
      if (errno != ENOENT) return false;
      exists = false;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      exists = true;
      return true;
    }
    std::string link;
    if (!readLink(target, link)) return false;
    if (link.front() == '/') {
      target = link;
    } else {
      // A relative link counts from the folder holding it: "a/b" linking to "c" gives "a/c".
      target = folderOf(target);
      target += link;
    }
  }
  errno = ELOOP;  // a loop of links
  return false;
}

}  // namespace vemu::detail
