#pragma once

// The shapes last opened, newest first, as the window's File → Recent lists
// them. The list alone: where it is kept between runs is the window's
// affair.

#include <cstddef>
#include <string>
#include <vector>

namespace vemu::app {

class RecentFiles {
 public:
  // How many paths the list keeps.
  static constexpr std::size_t kMost = 8;

  RecentFiles() = default;
  // The list as it was kept: empty paths and repeats dropped (the first
  // kept), cut to kMost.
  explicit RecentFiles(const std::vector<std::string>& paths);

  // `path` was opened: it moves to the front (once in the list), and the
  // oldest beyond kMost drops out.
  void opened(const std::string& path);
  // `path` leaves the list (a file no longer there); false when it was not
  // in it.
  bool forget(const std::string& path);

  const std::vector<std::string>& paths() const noexcept { return paths_; }

 private:
  std::vector<std::string> paths_;
};

}  // namespace vemu::app
