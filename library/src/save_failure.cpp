/*
 * Turns an errno and a folder into the failure a caller can show. failSave fills all three fields
 * through shownFolder and returns false, so a failing step can report and leave in one return
 * statement.
 */
#include "save_failure.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vemu::detail {

std::string shownFolder(const std::string& folder) {
  if (folder.empty()) {
    std::error_code failed;
    std::string current = std::filesystem::current_path(failed).string();
    return failed ? std::string(".") : current;
  }
  // "out//" becomes "out", while "/" keeps its one slash and stays the root.
  std::size_t end = folder.size();
  while (end > 1 && folder[end - 1] == '/') --end;
  return folder.substr(0, end);
}

SaveFailureCause causeOf(int errnoValue) noexcept {
  switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:  // a part of the folder's path is a file
      return SaveFailureCause::kFolderMissing;
    case EACCES:
    case EPERM:
      return SaveFailureCause::kFolderNotWritable;
    case EROFS:
      return SaveFailureCause::kReadOnlyFileSystem;
    case EISDIR:
      return SaveFailureCause::kIsFolder;
    // A used-up quota and a file over the size limit are reported as a full disk too.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return SaveFailureCause::kDiskFull;
    default:
      return SaveFailureCause::kOther;
  }
}

bool failSave(SaveFailure& why, const std::string& folder, SaveFailureCause cause, int errnoValue) {
  why.cause = cause;
  why.errnoValue = errnoValue;
  why.folder = shownFolder(folder);
  return false;
}

}  // namespace vemu::detail
