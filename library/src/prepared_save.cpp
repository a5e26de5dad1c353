#include "prepared_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "save_failure.h"
#include "save_target.h"

namespace vemu::detail {

bool writeBesideTarget(int at, const std::string& tempFolder, std::string_view name, bool exists,
                       const struct stat& old, TextProducer& text, SaveFailure& why,
                       PreparedSave& save) {
  // Every failure exits through here, with errno read at the failing call:
  // the temporary file's cleanup would overwrite it.
  const auto fail = [&](SaveFailureCause cause, int errnoValue) {
    return failSave(why, save.folder, cause, errnoValue);
  };
  if (exists) {
    if (S_ISDIR(old.st_mode)) return fail(SaveFailureCause::kIsFolder, EISDIR);
    why.targetExisted = true;
    save.targetExisted = true;
    if (!S_ISREG(old.st_mode)) return fail(SaveFailureCause::kTargetNotRegular, 0);
    // access() grants everything to root, so a read-only mode is checked on
    // its own: the file's owner meant it not to be overwritten.
    if ((old.st_mode & 0222) == 0) return fail(SaveFailureCause::kTargetNotWritable, EACCES);
    if (::faccessat(at, save.target.c_str(), W_OK, 0) != 0) {
      const int error = errno;
      // Here "no permission" is about the file, not its folder.
      return fail(
          error == EACCES || error == EPERM ? SaveFailureCause::kTargetNotWritable : causeOf(error),
          error);
    }
  }
  if (name.empty()) return fail(SaveFailureCause::kIsFolder, EISDIR);  // "dir/"

  TempFile& temp = save.temp;
  if (const int error = temp.create(tempFolder, name, at); error != 0) {
    return fail(causeOf(error), error);
  }
  if (exists) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      if (::fchown(temp.fd(), old.st_uid, old.st_gid) != 0) {
        // Only a privileged user may give a file away; the content matters more.
      }
    }
    if (::fchmod(temp.fd(), old.st_mode & 07777) != 0) {
      return fail(SaveFailureCause::kOther, errno);
    }
  }

  FileSink sink(temp.fd());
  if (!text.produce(sink)) return fail(causeOf(sink.error()), sink.error());
  return true;
}

bool prepareSave(const std::string& fileName, TextProducer& text, SaveFailure& why,
                 PreparedSave& save) {
  std::string& folder = save.folder;
  if (fileName.empty()) return failSave(why, folder, SaveFailureCause::kOther, ENOENT);

  std::string& target = save.target;
  struct stat old {};
  bool exists = false;
  if (!resolveTarget(fileName, target, old, exists)) {
    const int error = errno;
    folder = folderOf(target);
    return failSave(why, folder, causeOf(error), error);
  }
  folder = folderOf(target);
  const std::string_view name = std::string_view(target).substr(folder.size());
  return writeBesideTarget(AT_FDCWD, folder, name, exists, old, text, why, save);
}

}  // namespace vemu::detail
