#pragma once

// Where a save lands: the links at a path followed to the file they lead to.

#include <sys/stat.h>

#include <string>

namespace vemu::detail {

// The folder part of `path`, with its final '/' (empty for a bare name).
std::string folderOf(const std::string& path);

// Follows symlinks at `path` to the file that is to be replaced, so that the
// rename lands beside it and the links survive. A missing file is fine (it
// will be created); a dangling link leads to where its file would be. On
// failure errno tells why and `target` is the path that failed.
bool resolveTarget(const std::string& path, std::string& target, struct stat& info, bool& exists);

}  // namespace vemu::detail
