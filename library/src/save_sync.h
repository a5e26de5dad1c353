#pragma once

// Making a save durable: the syncs of a file, a folder and a file system.
// Each is best done once for many files; the group commit counts on that.

#include <string>

namespace vemu::detail {

// Syncs the folder (empty: the current one), so that a rename in it is
// durable. Best effort: the file is complete either way.
void syncFolder(const std::string& folder) noexcept;
// Makes the data of `fd` durable; false with errno set when that fails.
bool syncFile(int fd) noexcept;
// A descriptor of our own file, whose mode the old file's gave it: that may
// allow writing but not reading. -1 with errno on failure.
// `path` is taken relative to `at`.
int openForSync(int at, const std::string& path) noexcept;
// Makes the data of the file at `path` durable; false with errno set when
// that fails.
bool syncPath(int at, const std::string& path) noexcept;
// One sync of the whole file system holding `path`: far cheaper than a sync
// per file when a batch of small files waits.
bool syncFileSystemOf(int at, const std::string& path) noexcept;

}  // namespace vemu::detail
