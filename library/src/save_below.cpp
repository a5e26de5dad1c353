// The save below a folder root: every file reached from the root's
// descriptor, one folder name at a time, no link followed.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "prepared_save.h"
#include "save_failure.h"
#include "save_target.h"

namespace vemu::detail {

// Checks one file name against an open root and prepares its save relative to a folder descriptor
// rather than a path. The name is split, the folder opened or taken from the last call, the target
// looked at, and writeBesideTarget does the writing. The caller keeps lastFolder and lastFolderFd
// between calls, so a run of files in one folder opens it once.
bool prepareSaveBelow(const FolderRoot& root, const std::string& fileName, TextProducer& text,
                      SaveFailure& why, PreparedSave& save, std::string& lastFolder,
                      std::shared_ptr<const FolderFd>& lastFolderFd) {
  std::string& folder = save.folder;
  std::string_view relative;
  if (!root.relativeOf(fileName, relative)) {
    folder = folderOf(fileName);
    return failSave(why, folder, SaveFailureCause::kOther, EXDEV);
  }
  const std::size_t slash = relative.rfind('/');
  // With "a/b/c.txt" below the root, below is "a/b" and name is "c.txt"; a bare "c.txt" leaves
  // below empty, which stands for the root itself.
  const std::string_view below =
      slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
  const std::string_view name = relative.substr(below.empty() ? 0 : slash + 1);
  folder = fileName.substr(0, fileName.size() - name.size());
  if (root.error() != 0) return failSave(why, folder, causeOf(root.error()), root.error());
  if (!lastFolderFd || lastFolder != below) {
    BelowFailure failure;
    FolderFd opened = openFolderBelow(root.fd(), below, false, failure);
    if (!opened.isOpen()) {
      if (failure.errnoValue == ELOOP) {
        // Named by the link itself, which stays as it is.
        folder = fileName.substr(0, fileName.size() - relative.size()) +
                 std::string(below.substr(0, failure.partEnd));
        return failSave(why, folder, SaveFailureCause::kFolderIsLink, ELOOP);
      }
      return failSave(why, folder, causeOf(failure.errnoValue), failure.errnoValue);
    }
    // Replaced only after a successful open, so a failed folder leaves the previous pair usable;
    // saves already prepared keep their own share of the old descriptor.
    lastFolderFd = std::make_shared<const FolderFd>(std::move(opened));
    lastFolder.assign(below);
  }
  save.at = lastFolderFd;
  save.below.assign(below);
  save.target.assign(name);
  struct stat old {};
  bool exists = true;
  if (::fstatat(save.at->get(), save.target.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (error != ENOENT) return failSave(why, folder, causeOf(error), error);
    exists = false;
  } else if (S_ISLNK(old.st_mode)) {
    return failSave(why, folder, SaveFailureCause::kTargetIsLink, ELOOP);
  }
  save.targetInode = exists ? static_cast<std::uint64_t>(old.st_ino) : 0;
  return writeBesideTarget(save.at->get(), std::string(), name, exists, old, text, why, save);
}

}  // namespace vemu::detail
