/*
 * Keeps a list of distinct, non-empty paths, newest first and at most kMost long. A path opened
 * again is first taken out by forget(), so it moves to the front instead of being listed twice.
 */
#include "core/recent_files.h"

#include <algorithm>

namespace vemu::app {

RecentFiles::RecentFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (paths_.size() == kMost) break;
    if (path.empty() || std::find(paths_.begin(), paths_.end(), path) != paths_.end()) continue;
    paths_.push_back(path);
  }
}

void RecentFiles::opened(const std::string& path) {
  if (path.empty()) return;
  forget(path);
  paths_.insert(paths_.begin(), path);
  if (paths_.size() > kMost) paths_.resize(kMost);
}

bool RecentFiles::forget(const std::string& path) {
  const auto found = std::find(paths_.begin(), paths_.end(), path);
  if (found == paths_.end()) return false;
  paths_.erase(found);
  return true;
}

}  // namespace vemu::app
