#pragma once

// SaveShape and SaveGroup: a model's canonical text (shape_writer.h), or any
// other text (saveText), put in place of a file atomically, alone or in a
// group sharing one sync.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zark/below_folder.h"
#include "zark/shape_model.h"
#include "zark/text_sink.h"

namespace vemu {

// Writes the model whose first object is `Shape` (null: an empty file) to
// `FileName`, used unchanged. Returns true when every byte was written and
// the file is in place. Never throws and never destroys an existing file:
// the text goes to a temporary file in the same folder, which replaces the
// target only once it was completely written, flushed and closed. On any
// failure (missing folder, no permission, a folder or read-only file at the
// path, a full disk, a failing close) the result is false, the old file is
// untouched and no temporary file remains. ZarkMessage is empty afterwards.
// A symlink at the path is followed: the file it points to is replaced and
// the link stays. A replaced file keeps its permission bits; a new one gets
// 0666 less the umask.
[[nodiscard]] bool SaveShape(const std::string& FileName, const TZARK_Object* Shape) noexcept;

// Why a save failed, as far as the user can act on it.
enum class SaveFailureCause {
  kFolderMissing,       // the folder to save into does not exist
  kFolderNotWritable,   // no permission to create a file in the folder
  kReadOnlyFileSystem,  // the folder is on a file system mounted read-only
  kIsFolder,            // the path names a folder
  kTargetNotWritable,   // the existing file may not be written (read-only)
  kTargetNotRegular,    // something other than a file is at the path
  kDiskFull,            // no space left, or the file grew beyond a limit
  // Below a SaveGroup's root only, where no link is followed:
  kTargetIsLink,  // a symbolic link is at the path; it was left as it is
  kFolderIsLink,  // a folder on the way is a symbolic link (`folder` names it)
  kOther,         // any other failure: see errnoValue
};

struct SaveFailure {
  SaveFailureCause cause = SaveFailureCause::kOther;
  // The system error behind it (errno), or 0 where the writer itself refused.
  int errnoValue = 0;
  // The folder the file was to be created in, without a final '/' (the
  // current folder's path when the name had none). Symlinks at the path are
  // followed, so this is the folder of the file they lead to.
  std::string folder;
  // A file (not a folder) was at the path; it was left as it was.
  bool targetExisted = false;
};

// SaveShape, also telling why it failed: when the result is false, `why`
// holds the cause; when it is true, `why` is reset to a default SaveFailure.
[[nodiscard]] bool SaveShape(const std::string& FileName, const TZARK_Object* Shape,
                             SaveFailure& why) noexcept;

// SaveShape's save, with the text that `text` produces in place of the
// model's: the same temporary file, sync and rename, the same failures.
// When the producer stops without its sink having failed, the result is
// false with cause kOther and errnoValue 0; the producer knows why.
[[nodiscard]] bool saveText(const std::string& FileName, TextProducer& text,
                            SaveFailure& why) noexcept;

// A file written piece by piece (a report, say) and put in place whole, as
// SaveShape puts a model: its bytes go to a temporary file beside the
// target, which replaces the target only at commit(). Until then, and after
// any failure, the file that was there stays as it was; the temporary file
// is removed when the object goes without a commit.
class ReplacingFile {
 public:
  ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // Checks the target as SaveShape does (links followed) and creates the
  // temporary file. False, with `why`, when the file could not be saved
  // there; nothing is left behind.
  [[nodiscard]] bool open(const std::string& FileName, SaveFailure& why) noexcept;
  // Appends `size` bytes. False once a write failed: the file will not be
  // put in place, and commit() says why.
  [[nodiscard]] bool write(const char* data, std::size_t size) noexcept;
  // Syncs the file, closes it and renames it over the target. False, with
  // `why`, when a write or this failed; the target is then untouched and the
  // temporary file removed. Once only.
  [[nodiscard]] bool commit(SaveFailure& why) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Which files of a SaveGroup are made durable before they are put in place.
enum class GroupSync {
  kEveryFile,  // every file: once a commit returns, a power cut loses nothing
  // Only files that replace an existing one, so that what was there is never
  // lost. A new file is still put in place whole or not at all, but until
  // the system writes it back on its own a power cut may leave it empty.
  kReplacingFiles,
};

// Saves that are written now and put in place later, together, so that a
// batch of small files shares one sync to the disk instead of paying two
// each. Not thread-safe; one group per thread or process. A group carried
// into a forked child must be empty.
class SaveGroup {
 public:
  struct Result {
    std::size_t tag = 0;  // the tag the file was added with
    bool saved = false;   // the file is in place (and durable as the group's GroupSync says)
    SaveFailure why;      // when not saved: as SaveShape's
  };

  SaveGroup() = default;
  explicit SaveGroup(GroupSync sync) noexcept : sync_(sync) {}
  // A group whose files all lie below `root` (null: anywhere, as above). A
  // file's name must then begin with root->path() and a '/', and the rest is
  // reached from the root's descriptor without following any symbolic link
  // (see below_folder.h): a link at the file's place or at one of its
  // folders fails that file (kTargetIsLink, kFolderIsLink), at add() or,
  // when one was put there since, at commit(); the link stays as it is and
  // nothing is written through it, so every file stays inside the root. The
  // folders must exist. Other names fail with kOther and EXDEV.
  SaveGroup(GroupSync sync, std::shared_ptr<const FolderRoot> root) noexcept
      : sync_(sync), root_(std::move(root)) {}
  SaveGroup(const SaveGroup&) = delete;
  SaveGroup& operator=(const SaveGroup&) = delete;
  // Takes over the waiting files, leaving `other` empty (with its GroupSync
  // and root):
  // a group can be handed to another thread to commit while new saves
  // gather here.
  SaveGroup(SaveGroup&& other) noexcept;
  SaveGroup& operator=(SaveGroup&& other) noexcept;
  // Discards whatever is still waiting.
  ~SaveGroup();

  // As SaveShape, except that the target is not touched yet: the text goes
  // completely to a temporary file beside it, which is closed and waits for
  // commit(). `tag` is the caller's name for the file (a batch's item
  // index, say), which its result carries. Returns false, with `why`, on
  // every failure SaveShape reports up to that point; nothing is then left
  // behind and the group is as it was.
  [[nodiscard]] bool add(std::size_t tag, const std::string& FileName, const TZARK_Object* Shape,
                         SaveFailure& why) noexcept;
  // The same with the text that `text` produces (see saveText).
  [[nodiscard]] bool add(std::size_t tag, const std::string& FileName, TextProducer& text,
                         SaveFailure& why) noexcept;

  // Takes back the waiting files added with `tag` (a file whose conversion
  // failed after its save, say): their temporary files are removed and their
  // targets stay as they were. Returns how many there were.
  std::size_t drop(std::size_t tag) noexcept;

  // The files waiting for commit().
  std::size_t size() const noexcept { return entries_.size(); }

  // Puts every waiting file in place and returns one result per file, each
  // naming the file by its tag (in the order they were added; a caller never
  // needs to count on that). First the data of the files to be made durable
  // (see GroupSync) is synced (one sync of each file system, or a sync of
  // each file where that fails), then each file is renamed over its target,
  // then those renames are made durable (one more sync of each file system,
  // or a sync of each folder).
  // A file whose data could not be made durable is not renamed: its target
  // stays as it was. A failed rename fails that file only. No temporary file
  // remains and the group is empty afterwards.
  [[nodiscard]] std::vector<Result> commit() noexcept;

  // Removes every waiting temporary file; the targets stay as they were.
  void discard() noexcept;

 private:
  struct Entry {
    std::size_t tag = 0;
    // Below a root: the folder of both files, which are then names in it.
    std::shared_ptr<const FolderFd> at;
    std::string below;   // the path of that folder below the root
    std::string temp;    // the written temporary file
    std::string target;  // the file it replaces, links resolved (none below a root)
    std::string folder;  // the folder of both, as the writer builds paths
    std::string shownFolder;
    bool targetExisted = false;
    std::uint64_t device = 0;
    std::uint64_t targetInode = 0;  // below a root: the file it replaces
    int slot = -1;                  // its place among the temporary files
  };
  // The descriptor the entry's names are relative to.
  static int folderOf(const Entry& entry) noexcept;
  // Below a root, puts a new file in place if nothing is there yet; then,
  // or for a file that replaces one, whether its rename may go ahead (no
  // link at the target). A failure is recorded in results_[i].
  bool stillToRename(std::size_t i) noexcept;
  void failEntry(std::size_t i, SaveFailureCause cause, int errnoValue) noexcept;
  // Whether commit() syncs entry `i` before and after putting it in place.
  bool mustSync(std::size_t i) const noexcept;

  std::vector<Entry> entries_;
  std::vector<Result> results_;  // room for commit(), which may not allocate
  GroupSync sync_ = GroupSync::kEveryFile;
  std::shared_ptr<const FolderRoot> root_;
  // The folder of the last file added below the root: a tree's files come
  // folder by folder.
  std::string lastFolder_;
  std::shared_ptr<const FolderFd> lastFolderFd_;
};

// Removes the temporary file of every save of this process that is under
// way or waits for a commit (a SaveGroup's, a ReplacingFile's); their targets
// stay as they were. Async-signal-safe, for a handler that ends the program
// at once, on any thread: no save makes a temporary file after it (they
// fail), and one that another thread is making is waited for. Call it only
// then. Up to 1,024 files at a time are known to it.
void removeTemporaryFilesNow() noexcept;

namespace detail {

// Test hooks for SaveShape's failure paths (not thread-safe): writing fails
// like a full disk once `bytes` bytes of the file have been written
// (kNoWriteFailure switches it off); the final sync to the disk fails.
inline constexpr std::size_t kNoWriteFailure = SIZE_MAX;
void setWriteFailureAfterBytes(std::size_t bytes) noexcept;
void setSyncFailure(bool fail) noexcept;
// Lets saves make temporary files again after removeTemporaryFilesNow.
void reopenTemporaryFilesForTesting() noexcept;

}  // namespace detail

}  // namespace vemu
