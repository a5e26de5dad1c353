#include "zark/shape_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zark/descriptor_write.h"
#include "zark/shape_writer.h"
#include "zark/zark_source.h"

namespace vemu {
namespace detail {
namespace {

std::size_t failWriteAfterBytes = kNoWriteFailure;
bool failSync = false;

// The temporary files of this process, where a signal handler can remove
// them without taking a lock or allocating: a slot is claimed, filled and
// then marked ready; the handler removes the ready ones.
constexpr std::size_t kTempSlots = 1024;
constexpr int kSlotFree = 0;
constexpr int kSlotFilling = 1;
constexpr int kSlotReady = 2;
// Zero-initialised, so that the table costs no bytes of the program.
struct TempSlot {
  std::atomic<int> state{kSlotFree};
  int at;  // set with the path
  char path[1024];
};
TempSlot tempSlots[kTempSlots];

// The slot now holding `path` in the folder open as `at`, or -1 when none is
// free or the path is too long: that file is then only left to the usual
// cleanup.
int noteTemp(int at, const std::string& path) noexcept {
  if (path.size() >= sizeof(TempSlot::path)) return -1;
  for (std::size_t i = 0; i < kTempSlots; ++i) {
    int expected = kSlotFree;
    if (!tempSlots[i].state.compare_exchange_strong(expected, kSlotFilling)) continue;
    tempSlots[i].at = at;
    std::memcpy(tempSlots[i].path, path.c_str(), path.size() + 1);
    tempSlots[i].state.store(kSlotReady);
    return static_cast<int>(i);
  }
  return -1;
}

void forgetTemp(int slot) noexcept {
  if (slot >= 0) tempSlots[slot].state.store(kSlotFree);
}

// A file descriptor as a sink, with the test hook that makes it run full
// and the writeback started as the file grows.
class FileSink final : public TextSink {
 public:
  explicit FileSink(int fd) noexcept : fd_(fd) {}

  bool write(const char* data, std::size_t size) noexcept override {
    std::size_t chunk = size;
    if (failWriteAfterBytes != kNoWriteFailure) {
      chunk = std::min(size, written_ < failWriteAfterBytes ? failWriteAfterBytes - written_ : 0);
    }
    if (!writeAll(fd_, data, chunk)) {
      error_ = errno;
      return false;
    }
    written_ += chunk;
    if (chunk < size) {  // the test hook's full disk
      error_ = ENOSPC;
      return false;
    }
    // Start writing back to the disk while the rest is still being made, so
    // that the final fsync finds little left to wait for. Best effort: the
    // fsync reports any error.
    if (written_ - started_ >= kWritebackBytes) {
      (void)::sync_file_range(fd_, static_cast<off_t>(started_),
                              static_cast<off_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
      started_ = written_;
    }
    return true;
  }

  // The errno of the write that failed.
  int error() const noexcept { return error_; }

 private:
  static constexpr std::size_t kWritebackBytes = std::size_t{8} << 20;
  int fd_;
  int error_ = 0;
  std::size_t written_ = 0;
  std::size_t started_ = 0;  // bytes whose writeback has been started
};

// The temporary file beside the target. Until commit() it is closed and
// removed on every way out, so a failed save leaves nothing behind.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty() && !committed_) ::unlinkat(at_, path_.c_str(), 0);
    forgetTemp(slot_);
  }

  // Creates ".<name>.vemu-XXXXXX" in `folder` (empty or ending in '/'),
  // taken relative to the folder open as `at` (AT_FDCWD: the current one).
  // Mode 0666 lets the umask decide, as for any new file. Returns 0, or the
  // errno of the failure.
  int create(const std::string& folder, std::string_view name, int at = AT_FDCWD) {
    at_ = at;
    // Leave room in the name for the prefix and suffix under NAME_MAX.
    if (name.size() > 200) name = name.substr(0, 200);
    std::uint64_t seed = nextSeed();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = folder;
      path += '.';
      path += name;
      path += ".vemu-";
      for (int i = 0; i < 6; ++i) {
        static constexpr char kAlphabet[] =
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        path += kAlphabet[seed % 62];
        seed /= 62;
      }
      const int fd =
          ::openat(at, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = fd;
        path_ = std::move(path);
        slot_ = noteTemp(at, path_);
        return 0;
      }
      if (errno != EEXIST) return errno;
      seed = nextSeed();
    }
    return EEXIST;
  }

  int fd() const noexcept { return fd_; }
  const std::string& path() const noexcept { return path_; }

  bool close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    // Even an interrupted close releases the descriptor; the data may be
    // lost, so any error counts as a failed save.
    return ::close(fd) == 0;
  }

  void commit() noexcept { committed_ = true; }
  // Hands the file's place among the temporary files over to the caller,
  // who now owns the file (see forgetTemp).
  int releaseSlot() noexcept { return std::exchange(slot_, -1); }

 private:
  static std::uint64_t nextSeed() noexcept {
    static std::uint64_t counter = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x =
        static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
        (static_cast<std::uint64_t>(::getpid()) << 40) ^ (++counter * 0x9E3779B97F4A7C15u);
    // splitmix64 finaliser: spreads the bits over the six characters.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
  }

  int fd_ = -1;
  int slot_ = -1;
  int at_ = AT_FDCWD;
  std::string path_;
  bool committed_ = false;
};

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool readLink(const std::string& path, std::string& link) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      link.assign(buffer.data(), static_cast<std::size_t>(n));
      if (link.empty()) errno = ENOENT;
      return !link.empty();
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Follows symlinks at `path` to the file that is to be replaced, so that the
// rename lands beside it and the links survive. A missing file is fine (it
// will be created); a dangling link leads to where its file would be. On
// failure errno tells why and `target` is the path that failed.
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
      target = folderOf(target);
      target += link;
    }
  }
  errno = ELOOP;  // a loop of links
  return false;
}

void syncFolder(const std::string& folder) noexcept {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The new file is complete either way; this only makes the rename durable.
  (void)::fsync(fd);
  ::close(fd);
}

bool syncFile(int fd) noexcept {
  if (failSync) {
    errno = EIO;
    return false;
  }
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The folder as the user should read it: no final '/', and the current
// folder's path for a bare file name.
std::string shownFolder(const std::string& folder) {
  if (folder.empty()) {
    std::error_code failed;
    std::string current = std::filesystem::current_path(failed).string();
    return failed ? std::string(".") : current;
  }
  std::size_t end = folder.size();
  while (end > 1 && folder[end - 1] == '/') --end;
  return folder.substr(0, end);
}

// What a system error means when creating, writing or renaming a file in a
// folder.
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
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return SaveFailureCause::kDiskFull;
    default:
      return SaveFailureCause::kOther;
  }
}

// A save whose temporary file is completely written, waiting to be put in
// place. Until then the temporary file is removed on every way out.
struct PreparedSave {
  std::string target;
  std::string folder;
  // Below a root: the folder open, in which `target` and the temporary
  // file are names.
  std::shared_ptr<const FolderFd> at;
  std::string below;  // the path of that folder below the root
  std::uint64_t targetInode = 0;
  bool targetExisted = false;
  TempFile temp;
};

bool failSave(SaveFailure& why, const std::string& folder, SaveFailureCause cause, int errnoValue) {
  why.cause = cause;
  why.errnoValue = errnoValue;
  why.folder = shownFolder(folder);
  return false;
}

// Checks the file found at the target (`exists`, `old`), then writes the
// whole text to a temporary file beside it, not yet synced. The target is
// save.target, taken relative to `at`; the temporary file's name begins
// with `tempFolder`. On failure `why` tells why and nothing is left behind.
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

// Checks the target and writes the whole text to a temporary file beside
// it, not yet synced. On failure `why` tells why and nothing is left behind.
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

// prepareSave for `fileName` below `root`: its folder reached from the
// root's descriptor (the one of the last save when it is the same folder)
// and its file looked at, without following a link.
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

bool saveReplacing(const std::string& fileName, TextProducer& text, SaveFailure& why) {
  PreparedSave save;
  if (!prepareSave(fileName, text, why, save)) return false;
  TempFile& temp = save.temp;
  if (!syncFile(temp.fd()) || !temp.close() ||
      ::rename(temp.path().c_str(), save.target.c_str()) != 0) {
    const int error = errno;
    return failSave(why, save.folder, causeOf(error), error);
  }
  temp.commit();
  syncFolder(save.folder);
  return true;
}

// A descriptor of our own file, whose mode the old file's gave it: that may
// allow writing but not reading. -1 with errno on failure.
// `path` is taken relative to `at`.
int openForSync(int at, const std::string& path) noexcept {
  const int fd = ::openat(at, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::openat(at, path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

// Makes the data of the file at `path` durable; false with errno set when
// that fails.
bool syncPath(int at, const std::string& path) noexcept {
  const int fd = openForSync(at, path);
  if (fd < 0) return false;
  const bool synced = syncFile(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

// One sync of the whole file system holding `path`: far cheaper than a sync
// per file when a batch of small files waits.
bool syncFileSystemOf(int at, const std::string& path) noexcept {
  if (failSync) return false;
  const int fd = openForSync(at, path);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace

// The model's canonical text.
class CanonicalText final : public TextProducer {
 public:
  explicit CanonicalText(const TZARK_Object* shape) noexcept : shape_(shape) {}
  bool produce(TextSink& sink) override { return writeShapeText(shape_, sink); }

 private:
  const TZARK_Object* shape_;
};

void setWriteFailureAfterBytes(std::size_t bytes) noexcept { failWriteAfterBytes = bytes; }

}  // namespace detail

void removeTemporaryFilesNow() noexcept {
  for (detail::TempSlot& slot : detail::tempSlots) {
    if (slot.state.load() == detail::kSlotReady) ::unlinkat(slot.at, slot.path, 0);
  }
}

namespace detail {

void setSyncFailure(bool fail) noexcept { failSync = fail; }

}  // namespace detail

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

namespace detail {
namespace {

class NoText final : public TextProducer {
 public:
  bool produce(TextSink&) override { return true; }
};

}  // namespace
}  // namespace detail

struct ReplacingFile::State {
  detail::PreparedSave save;
  std::optional<detail::FileSink> sink;
  bool failed = false;
};

ReplacingFile::ReplacingFile() = default;
ReplacingFile::~ReplacingFile() = default;

bool ReplacingFile::open(const std::string& FileName, SaveFailure& why) noexcept {
  why = SaveFailure{};
  try {
    state_ = std::make_unique<State>();
    detail::NoText nothing;
    if (!detail::prepareSave(FileName, nothing, why, state_->save)) {
      state_.reset();
      return false;
    }
    state_->sink.emplace(state_->save.temp.fd());
    return true;
  } catch (...) {
    state_.reset();
    why.cause = SaveFailureCause::kOther;
    why.errnoValue = ENOMEM;
    return false;
  }
}

bool ReplacingFile::write(const char* data, std::size_t size) noexcept {
  if (!state_ || state_->failed) return false;
  if (!state_->sink->write(data, size)) state_->failed = true;
  return !state_->failed;
}

bool ReplacingFile::commit(SaveFailure& why) noexcept {
  why = SaveFailure{};
  if (!state_) return detail::failSave(why, std::string(), SaveFailureCause::kOther, EBADF);
  const std::unique_ptr<State> state = std::move(state_);
  detail::PreparedSave& save = state->save;
  why.targetExisted = save.targetExisted;
  if (state->failed) {
    const int error = state->sink->error();
    return detail::failSave(why, save.folder, detail::causeOf(error), error);
  }
  detail::TempFile& temp = save.temp;
  if (!detail::syncFile(temp.fd()) || !temp.close() ||
      ::rename(temp.path().c_str(), save.target.c_str()) != 0) {
    const int error = errno;
    return detail::failSave(why, save.folder, detail::causeOf(error), error);
  }
  temp.commit();
  detail::syncFolder(save.folder);
  return true;
}

bool SaveShape(const std::string& FileName, const TZARK_Object* Shape, SaveFailure& why) noexcept {
  detail::CanonicalText text(Shape);
  return saveText(FileName, text, why);
}

bool saveText(const std::string& FileName, TextProducer& text, SaveFailure& why) noexcept {
  zarkSource().ZarkMessage.clear();
  zarkSource().zarkMessageCode = ZarkMessageCode::kNone;
  zarkSource().zarkMessageLine = 0;
  why = SaveFailure{};
  try {
    return detail::saveReplacing(FileName, text, why);
  } catch (...) {
    // Out of memory while building a path or the buffer: the temporary file
    // is already gone and the old file untouched; report a failed save.
    why.cause = SaveFailureCause::kOther;
    why.errnoValue = ENOMEM;
    return false;
  }
}

bool SaveShape(const std::string& FileName, const TZARK_Object* Shape) noexcept {
  SaveFailure ignored;
  return SaveShape(FileName, Shape, ignored);
}

}  // namespace vemu
