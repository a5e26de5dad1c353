#include "zark/shape_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zark/shape_writer.h"
#include "zark/zark_source.h"

namespace vemu {
namespace detail {
namespace {

std::size_t failWriteAfterBytes = kNoWriteFailure;
bool failSync = false;

// A file descriptor as a sink: retries interrupted and short writes.
class FileSink final : public ShapeTextSink {
 public:
  explicit FileSink(int fd) noexcept : fd_(fd) {}

  bool write(const char* data, std::size_t size) noexcept override {
    while (size > 0) {
      std::size_t chunk = size;
      if (failWriteAfterBytes != kNoWriteFailure) {
        if (written_ >= failWriteAfterBytes) {
          error_ = ENOSPC;
          return false;
        }
        if (chunk > failWriteAfterBytes - written_) chunk = failWriteAfterBytes - written_;
      }
      const ssize_t n = ::write(fd_, data, chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return false;
      }
      if (n == 0) {  // no progress on a regular file: treat as full
        error_ = ENOSPC;
        return false;
      }
      const auto done = static_cast<std::size_t>(n);
      data += done;
      size -= done;
      written_ += done;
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
    if (!path_.empty() && !committed_) ::unlink(path_.c_str());
  }

  // Creates ".<name>.vemu-XXXXXX" in `folder` (empty or ending in '/').
  // Mode 0666 lets the umask decide, as for any new file. Returns 0, or the
  // errno of the failure.
  int create(const std::string& folder, std::string_view name) {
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
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_ = fd;
        path_ = std::move(path);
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
  TempFile temp;
};

bool failSave(SaveFailure& why, const std::string& folder, SaveFailureCause cause, int errnoValue) {
  why.cause = cause;
  why.errnoValue = errnoValue;
  why.folder = shownFolder(folder);
  return false;
}

// Checks the target and writes the whole text to a temporary file beside
// it, not yet synced. On failure `why` tells why and nothing is left behind.
bool prepareSave(const std::string& fileName, TextProducer& text, SaveFailure& why,
                 PreparedSave& save) {
  std::string& folder = save.folder;
  // Every failure exits through here, with errno read at the failing call:
  // the temporary file's cleanup would overwrite it.
  const auto fail = [&](SaveFailureCause cause, int errnoValue) {
    return failSave(why, folder, cause, errnoValue);
  };
  if (fileName.empty()) return fail(SaveFailureCause::kOther, ENOENT);

  std::string& target = save.target;
  struct stat old {};
  bool exists = false;
  if (!resolveTarget(fileName, target, old, exists)) {
    const int error = errno;
    folder = folderOf(target);
    return fail(causeOf(error), error);
  }
  folder = folderOf(target);
  if (exists) {
    if (S_ISDIR(old.st_mode)) return fail(SaveFailureCause::kIsFolder, EISDIR);
    why.targetExisted = true;
    if (!S_ISREG(old.st_mode)) return fail(SaveFailureCause::kTargetNotRegular, 0);
    // access() grants everything to root, so a read-only mode is checked on
    // its own: the file's owner meant it not to be overwritten.
    if ((old.st_mode & 0222) == 0) return fail(SaveFailureCause::kTargetNotWritable, EACCES);
    if (::access(target.c_str(), W_OK) != 0) {
      const int error = errno;
      // Here "no permission" is about the file, not its folder.
      return fail(
          error == EACCES || error == EPERM ? SaveFailureCause::kTargetNotWritable : causeOf(error),
          error);
    }
  }

  const std::string_view name = std::string_view(target).substr(folder.size());
  if (name.empty()) return fail(SaveFailureCause::kIsFolder, EISDIR);  // "dir/"

  TempFile& temp = save.temp;
  if (const int error = temp.create(folder, name); error != 0) return fail(causeOf(error), error);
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
int openForSync(const std::string& path) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

// Makes the data of the file at `path` durable; false with errno set when
// that fails.
bool syncPath(const std::string& path) noexcept {
  const int fd = openForSync(path);
  if (fd < 0) return false;
  const bool synced = syncFile(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

// One sync of the whole file system holding `path`: far cheaper than a sync
// per file when a batch of small files waits.
bool syncFileSystemOf(const std::string& path) noexcept {
  if (failSync) return false;
  const int fd = openForSync(path);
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
  bool produce(ShapeTextSink& sink) override { return writeShapeText(shape_, sink); }

 private:
  const TZARK_Object* shape_;
};

void setWriteFailureAfterBytes(std::size_t bytes) noexcept { failWriteAfterBytes = bytes; }
void setSyncFailure(bool fail) noexcept { failSync = fail; }

}  // namespace detail

SaveGroup::SaveGroup(SaveGroup&& other) noexcept
    : entries_(std::exchange(other.entries_, {})),
      results_(std::exchange(other.results_, {})),
      sync_(other.sync_) {}

SaveGroup& SaveGroup::operator=(SaveGroup&& other) noexcept {
  if (this != &other) {
    discard();
    entries_ = std::exchange(other.entries_, {});
    results_ = std::exchange(other.results_, {});
    sync_ = other.sync_;
  }
  return *this;
}

SaveGroup::~SaveGroup() { discard(); }

bool SaveGroup::add(std::size_t tag, const std::string& FileName, const TZARK_Object* Shape,
                    SaveFailure& why) noexcept {
  detail::CanonicalText text(Shape);
  return add(tag, FileName, text, why);
}

bool SaveGroup::add(std::size_t tag, const std::string& FileName, detail::TextProducer& text,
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
    if (!detail::prepareSave(FileName, text, why, save)) return false;
    detail::TempFile& temp = save.temp;
    struct stat st {};
    if (::fstat(temp.fd(), &st) != 0 || !temp.close()) {
      const int error = errno;
      return detail::failSave(why, save.folder, detail::causeOf(error), error);
    }
    Entry entry;
    entry.tag = tag;
    entry.temp = temp.path();
    entry.shownFolder = detail::shownFolder(save.folder);
    entry.target = std::move(save.target);
    entry.folder = std::move(save.folder);
    entry.targetExisted = why.targetExisted;
    entry.device = static_cast<std::uint64_t>(st.st_dev);
    // From here nothing can fail: the group owns the temporary file.
    entries_.push_back(std::move(entry));
    temp.commit();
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

std::vector<SaveGroup::Result> SaveGroup::commit() noexcept {
  // Both vectors have room for every entry (add() made it), so nothing here
  // allocates.
  results_.clear();
  results_.resize(entries_.size());
  const auto failEntry = [this](std::size_t i, int errnoValue) {
    Result& result = results_[i];
    result.saved = false;
    result.why.cause = detail::causeOf(errnoValue);
    result.why.errnoValue = errnoValue;
    result.why.folder = std::move(entries_[i].shownFolder);
    result.why.targetExisted = entries_[i].targetExisted;
  };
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
    if (seen || detail::syncFileSystemOf(entries_[i].temp)) continue;
    // The file system's sync may fail for another program's file; each of
    // ours then decides for itself.
    for (std::size_t j = i; j < entries_.size(); ++j) {
      if (mustSync(j) && entries_[j].device == entries_[i].device &&
          !detail::syncPath(entries_[j].temp)) {
        failEntry(j, errno);
      }
    }
  }
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (results_[i].saved && ::rename(entries_[i].temp.c_str(), entries_[i].target.c_str()) != 0) {
      failEntry(i, errno);
    }
    if (!results_[i].saved) ::unlink(entries_[i].temp.c_str());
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
    if (seen || detail::syncFileSystemOf(entries_[i].target)) continue;
    for (std::size_t j = i; j < entries_.size(); ++j) {
      if (!renamedToSync(j) || entries_[j].device != entries_[i].device) continue;
      bool folderSeen = false;
      for (std::size_t k = i; k < j && !folderSeen; ++k) {
        folderSeen = renamedToSync(k) && entries_[k].folder == entries_[j].folder;
      }
      if (!folderSeen) detail::syncFolder(entries_[j].folder);
    }
  }
  entries_.clear();
  return std::move(results_);
}

std::size_t SaveGroup::drop(std::size_t tag) noexcept {
  return std::erase_if(entries_, [tag](const Entry& entry) {
    if (entry.tag != tag) return false;
    ::unlink(entry.temp.c_str());
    return true;
  });
}

void SaveGroup::discard() noexcept {
  for (const Entry& entry : entries_) ::unlink(entry.temp.c_str());
  entries_.clear();
}

bool SaveShape(const std::string& FileName, const TZARK_Object* Shape, SaveFailure& why) noexcept {
  detail::CanonicalText text(Shape);
  return saveText(FileName, text, why);
}

bool saveText(const std::string& FileName, detail::TextProducer& text, SaveFailure& why) noexcept {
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
