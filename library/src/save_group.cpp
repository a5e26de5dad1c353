// SaveGroup: saves written now and put in place together, at commit().

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "prepared_save.h"
#include "save_failure.h"
#include "save_sync.h"
#include "save_temp.h"
#include "zark/shape_save.h"
#include "zark/zark_source.h"

namespace vemu {

SaveGroup::SaveGroup(SaveGroup&& other) noexcept
    : entries_(std::exchange(other.entries_, {})),
      results_(std::exchange(other.results_, {})),
      sync_(other.sync_),
      // Shared, not taken: the group left behind goes on below the same root.
      root_(other.root_) {}  // NOLINT(performance-move-constructor-init)

SaveGroup& SaveGroup::operator=(SaveGroup&& other) noexcept {
  if (this != &other) {
    discard();
    entries_ = std::exchange(other.entries_, {});
    results_ = std::exchange(other.results_, {});
    sync_ = other.sync_;
    root_ = other.root_;
  }
  return *this;
}

SaveGroup::~SaveGroup() { discard(); }

bool SaveGroup::add(std::size_t tag, const std::string& FileName, const TZARK_Object* Shape,
                    SaveFailure& why) noexcept {
  detail::CanonicalText text(Shape);
  return add(tag, FileName, text, why);
}

bool SaveGroup::add(std::size_t tag, const std::string& FileName, TextProducer& text,
                    SaveFailure& why) noexcept {
  zarkSource().ZarkMessage.clear();
  why = SaveFailure{};
  try {
    // Room for one more in both (commit() may not allocate), grown by
    // doubling: reserving exactly one more would move every entry each time.
    if (entries_.size() == entries_.capacity()) {
      entries_.reserve(std::max<std::size_t>(16, 2 * entries_.size()));
    }
    if (results_.capacity() < entries_.capacity()) results_.reserve(entries_.capacity());
    detail::PreparedSave save;
    if (root_ ? !detail::prepareSaveBelow(*root_, FileName, text, why, save, lastFolder_,
                                          lastFolderFd_)
              : !detail::prepareSave(FileName, text, why, save)) {
      return false;
    }
    detail::TempFile& temp = save.temp;
    struct stat st {};
    if (::fstat(temp.fd(), &st) != 0 || !temp.close()) {
      const int error = errno;
      return detail::failSave(why, save.folder, detail::causeOf(error), error);
    }
    Entry entry;
    entry.tag = tag;
    entry.at = std::move(save.at);
    entry.below = std::move(save.below);
    entry.temp = temp.path();
    entry.shownFolder = detail::shownFolder(save.folder);
    entry.target = std::move(save.target);
    entry.folder = std::move(save.folder);
    entry.targetExisted = why.targetExisted;
    entry.device = static_cast<std::uint64_t>(st.st_dev);
    entry.targetInode = save.targetInode;
    // From here nothing can fail: the group owns the temporary file.
    entries_.push_back(std::move(entry));
    temp.commit();
    entries_.back().slot = temp.releaseSlot();
    return true;
  } catch (...) {
    why.cause = SaveFailureCause::kOther;
    why.errnoValue = ENOMEM;
    return false;
  }
}

bool SaveGroup::mustSync(std::size_t i) const noexcept {
  return sync_ == GroupSync::kEveryFile || entries_[i].targetExisted;
}

int SaveGroup::folderOf(const Entry& entry) noexcept {
  return entry.at ? entry.at->get() : AT_FDCWD;
}

std::vector<SaveGroup::Result> SaveGroup::commit() noexcept {
  // Both vectors have room for every entry (add() made it), so nothing here
  // allocates.
  results_.clear();
  results_.resize(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    results_[i].tag = entries_[i].tag;
    results_[i].saved = true;
  }

  // Durable data first: a rename that must be durable must never put in
  // place a file whose bytes could still be lost. The few entries make the
  // search for a device already synced cheaper than any set.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!mustSync(i)) continue;
    bool seen = false;
    for (std::size_t j = 0; j < i && !seen; ++j) {
      seen = mustSync(j) && entries_[j].device == entries_[i].device;
    }
    if (seen || detail::syncFileSystemOf(folderOf(entries_[i]), entries_[i].temp)) continue;
    // The file system's sync may fail for another program's file; each of
    // ours then decides for itself.
    for (std::size_t j = i; j < entries_.size(); ++j) {
      if (mustSync(j) && entries_[j].device == entries_[i].device &&
          !detail::syncPath(folderOf(entries_[j]), entries_[j].temp)) {
        failEntry(j, detail::causeOf(errno), errno);
      }
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    const int at = folderOf(entry);
    if (results_[i].saved && stillToRename(i) &&
        ::renameat(at, entry.temp.c_str(), at, entry.target.c_str()) != 0) {
      failEntry(i, detail::causeOf(errno), errno);
    }
    if (!results_[i].saved) ::unlinkat(at, entry.temp.c_str(), 0);
    detail::forgetTemp(entry.slot);
  }
  // The renames are durable with one more sync of each file system: a sync
  // of every folder costs a flush of the disk's cache each. The files are
  // complete either way; a failure here only risks the renames.
  const auto renamedToSync = [this](std::size_t i) { return results_[i].saved && mustSync(i); };
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!renamedToSync(i)) continue;
    bool seen = false;
    for (std::size_t j = 0; j < i && !seen; ++j) {
      seen = renamedToSync(j) && entries_[j].device == entries_[i].device;
    }
    if (seen || detail::syncFileSystemOf(folderOf(entries_[i]), entries_[i].target)) continue;
    for (std::size_t j = i; j < entries_.size(); ++j) {
      if (!renamedToSync(j) || entries_[j].device != entries_[i].device) continue;
      bool folderSeen = false;
      for (std::size_t k = i; k < j && !folderSeen; ++k) {
        folderSeen = renamedToSync(k) && entries_[k].folder == entries_[j].folder;
      }
      if (folderSeen) continue;
      // The file is complete either way; this only makes the rename durable.
      if (entries_[j].at) {
        (void)::fsync(entries_[j].at->get());
      } else {
        detail::syncFolder(entries_[j].folder);
      }
    }
  }
  entries_.clear();
  return std::move(results_);
}

void SaveGroup::failEntry(std::size_t i, SaveFailureCause cause, int errnoValue) noexcept {
  Result& result = results_[i];
  result.saved = false;
  result.why.cause = cause;
  result.why.errnoValue = errnoValue;
  result.why.folder = std::move(entries_[i].shownFolder);
  result.why.targetExisted = entries_[i].targetExisted && cause != SaveFailureCause::kTargetIsLink;
}

bool SaveGroup::stillToRename(std::size_t i) noexcept {
  const Entry& entry = entries_[i];
  if (!entry.at) return true;
  const int at = entry.at->get();
  // The folder held open may have been moved out of the root since, a link
  // put in its place: it must still be the one at its path below the root.
  BelowFailure failure;
  const FolderFd now = openFolderBelow(root_->fd(), entry.below, false, failure);
  struct stat held {};
  struct stat found {};
  if (!now.isOpen()) {
    failEntry(i,
              failure.errnoValue == ELOOP ? SaveFailureCause::kFolderIsLink
                                          : detail::causeOf(failure.errnoValue),
              failure.errnoValue);
    return false;
  }
  if (::fstat(at, &held) != 0 || ::fstat(now.get(), &found) != 0 || held.st_dev != found.st_dev ||
      held.st_ino != found.st_ino) {
    failEntry(i, SaveFailureCause::kFolderMissing, ENOENT);
    return false;
  }
  // A new file must not take the place of anything that came meanwhile,
  // a link above all: the rename fails if there is something.
  if (!entry.targetExisted) {
    if (::renameat2(at, entry.temp.c_str(), at, entry.target.c_str(), RENAME_NOREPLACE) == 0) {
      return false;  // done: nothing left to rename
    }
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
      failEntry(i, detail::causeOf(errno), errno);
      return false;
    }
  }
  // The file it was added over, or one put there since (not a link), is
  // replaced as any file would be. A link swapped in between this look and
  // the rename would itself be replaced: the rename never writes through it.
  struct stat st {};
  if (::fstatat(at, entry.target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    failEntry(i, SaveFailureCause::kTargetIsLink, ELOOP);
    return false;
  }
  return true;
}

std::size_t SaveGroup::drop(std::size_t tag) noexcept {
  return std::erase_if(entries_, [tag](const Entry& entry) {
    if (entry.tag != tag) return false;
    ::unlinkat(folderOf(entry), entry.temp.c_str(), 0);
    detail::forgetTemp(entry.slot);
    return true;
  });
}

void SaveGroup::discard() noexcept {
  for (const Entry& entry : entries_) {
    ::unlinkat(folderOf(entry), entry.temp.c_str(), 0);
    detail::forgetTemp(entry.slot);
  }
  entries_.clear();
}

}  // namespace vemu
