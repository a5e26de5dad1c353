// Faults from outside the program: disks that fill up, folders and file
// systems that refuse writing, files that cannot be read or vanish, loads
// that are cut off at any byte, and two threads that load at once. In each
// case the user must be told, and nothing may be lost or left behind.
//
// Root ignores file modes, so the tests that rely on modes drop the
// capabilities that allow it for their own thread; a real full disk and a
// read-only file system are made with a tmpfs in a private mount namespace.
// Tests whose fault cannot be made on this machine skip with the reason.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shape_text.h"
#include "zark/errors.h"
#include "zark/shape_reader.h"
#include "zark/shape_save.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> entriesOf(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

std::string textOf(const TZARK_Object* shape) { return test_support::shapeText(shape); }

// One object of every primitive kind, two attributes, Shift-JIS in a name.
constexpr std::string_view kSmallShape =
    "obj suf \x83\x5e\x83\x43\x83\x8b {\r\n"
    "atr red\r\n"
    "prim uvshade (\r\n"
    "    0 0 1  0 0 1  0 0.5\r\n"
    "    1 0 1  0 0 1  1 0.5\r\n"
    ")\r\n"
    "atr blue\r\n"
    "prim shade (\r\n"
    "    -0.5 2.25 1E-5  0 1 0\r\n"
    ")\r\n"
    "prim uvpoly (\r\n"
    "    0.333333333333333 1 2  0.25 0.75\r\n"
    ")\r\n"
    "prim poly (\r\n"
    "    7 8 9\r\n"
    ")\r\n"
    "}\r\n";

// Turns off, for the calling thread, the capabilities that let a privileged
// user read and write files whatever their modes, and restores them after.
class FileModesApply {
 public:
  FileModesApply() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
      reduced[cap / 32].effective &= ~(1u << (cap % 32));
    }
    changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~FileModesApply() {
    if (changed_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  FileModesApply(const FileModesApply&) = delete;
  FileModesApply& operator=(const FileModesApply&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

// A tmpfs mounted at `dir` in a mount namespace of this process alone, so
// that nothing of it is seen outside. Needs the right to mount.
bool mountTmpfs(const fs::path& dir, const std::string& options, std::string& why) {
  static const bool privateNamespace = [] {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  if (!privateNamespace) {
    why = std::string("no private mount namespace: ") + std::strerror(errno);
    return false;
  }
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return false;
  }
  return true;
}

class ReliabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initializeZarkSource();
    char pattern[] = "/tmp/vemu-reliability-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    shape_.reset(loadShapeFromBytes(kSmallShape));
    ASSERT_NE(shape_, nullptr) << zarkSource().ZarkMessage;
  }
  void TearDown() override {
    detail::setWriteFailureAfterBytes(detail::kNoWriteFailure);
    for (const fs::path& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  // A folder with a tmpfs of these options on it, or empty after a skip.
  fs::path tmpfs(const std::string& name, const std::string& options) {
    const fs::path mount = dir_ / name;
    fs::create_directory(mount);
    std::string why;
    if (!mountTmpfs(mount, options, why)) {
      skipReason_ = why;
      return {};
    }
    mounts_.push_back(mount);
    return mount;
  }

  // Saving the small model to `target` fails for `cause`, keeps the old
  // file's bytes and leaves no other file in its folder.
  void expectFailedSaveKeepsOldFile(const fs::path& target, const std::string& old,
                                    SaveFailureCause cause) {
    const std::set<std::string> before = entriesOf(target.parent_path());
    SaveFailure why;
    EXPECT_FALSE(SaveShape(target.string(), shape_.get(), why));
    EXPECT_EQ(why.cause, cause);
    EXPECT_EQ(why.folder, target.parent_path().string());
    EXPECT_TRUE(why.targetExisted);
    EXPECT_EQ(readFile(target), old);
    EXPECT_EQ(entriesOf(target.parent_path()), before);
    EXPECT_EQ(zarkSource().ZarkMessage, "");
  }

  fs::path dir_;
  ShapePtr shape_;
  std::vector<fs::path> mounts_;
  std::string skipReason_;
};

// The disk fills up after any number of bytes, the very first and the very
// last included: the save fails and the old file stays whole.
TEST_F(ReliabilityTest, DiskFullAtEveryByteOfTheOutputKeepsTheOldFile) {
  const std::string text = textOf(shape_.get());
  const fs::path target = dir_ / "model.suf";
  const std::string old = "obj suf old {\r\n}\r\n";
  writeFile(target, old);
  for (std::size_t n = 0; n < text.size(); ++n) {
    SCOPED_TRACE(n);
    detail::setWriteFailureAfterBytes(n);
    expectFailedSaveKeepsOldFile(target, old, SaveFailureCause::kDiskFull);
  }
  detail::setWriteFailureAfterBytes(text.size());
  ASSERT_TRUE(SaveShape(target.string(), shape_.get()));
  EXPECT_EQ(readFile(target), text);
}

// The kernel refuses to let the file grow (the file size limit): the same
// failure as a full disk, raised by the system rather than by a hook.
TEST_F(ReliabilityTest, FileSizeLimitOfTheSystemFailsTheSave) {
  const fs::path target = dir_ / "model.suf";
  const std::string old = "obj suf old {\r\n}\r\n";
  writeFile(target, old);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 100;  // below the size of the text
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  SaveFailure why;
  const bool saved_ok = SaveShape(target.string(), shape_.get(), why);
  const std::string after = readFile(target);
  const std::set<std::string> entries = entriesOf(dir_);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(why.cause, SaveFailureCause::kDiskFull);
  EXPECT_EQ(why.errnoValue, EFBIG);
  EXPECT_EQ(after, old);
  EXPECT_EQ(entries, std::set<std::string>{"model.suf"});
  EXPECT_TRUE(SaveShape(target.string(), shape_.get()));
}

// A real file system that is full: the first write that needs a new block
// fails with "no space", the old file is kept and the space is given back.
TEST_F(ReliabilityTest, FullFileSystemFailsTheSave) {
  const fs::path disk = tmpfs("full", "size=64k,mode=0755");
  if (disk.empty()) GTEST_SKIP() << skipReason_;

  // A model whose text needs far more than the disk holds.
  std::string big = "obj suf big {\r\nprim uvshade (\r\n";
  for (int i = 0; i < 4000; ++i) big += "    1.25 2.5 3.75  0 0 1  0.125 0.875\r\n";
  big += ")\r\n}\r\n";
  shape_.reset(loadShapeFromBytes(big));
  ASSERT_NE(shape_, nullptr);

  const fs::path target = disk / "model.suf";
  const std::string old = "obj suf old {\r\n}\r\n";
  writeFile(target, old);
  expectFailedSaveKeepsOldFile(target, old, SaveFailureCause::kDiskFull);
  // Nothing of the failed save still takes up room: a small save fits.
  shape_.reset(loadShapeFromBytes(kSmallShape));
  EXPECT_TRUE(SaveShape(target.string(), shape_.get()));
}

TEST_F(ReliabilityTest, ReadOnlyFileSystemFailsTheSave) {
  const fs::path disk = tmpfs("readonly", "size=64k,mode=0755");
  if (disk.empty()) GTEST_SKIP() << skipReason_;
  const fs::path target = disk / "model.suf";
  const std::string old = "obj suf old {\r\n}\r\n";
  writeFile(target, old);
  ASSERT_EQ(::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  expectFailedSaveKeepsOldFile(target, old, SaveFailureCause::kReadOnlyFileSystem);
  SaveFailure why;
  EXPECT_FALSE(SaveShape((disk / "new.suf").string(), shape_.get(), why));
  EXPECT_EQ(why.cause, SaveFailureCause::kReadOnlyFileSystem);
  EXPECT_FALSE(why.targetExisted);
}

// The folder may not be written although the file in it may: the
// temporary file cannot be made, and the failure names the folder.
TEST_F(ReliabilityTest, ReadOnlyFolderFailsTheSave) {
  const fs::path folder = dir_ / "locked";
  fs::create_directory(folder);
  const fs::path target = folder / "model.suf";
  const std::string old = "obj suf old {\r\n}\r\n";
  writeFile(target, old);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

  FileModesApply modes;
  const fs::path probe = folder / "probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    GTEST_SKIP() << "this user may write into a read-only folder";
  }
  ASSERT_EQ(::access(target.c_str(), W_OK), 0);
  expectFailedSaveKeepsOldFile(target, old, SaveFailureCause::kFolderNotWritable);
  // A new file in that folder cannot be made either, and none is left.
  SaveFailure why;
  EXPECT_FALSE(SaveShape((folder / "new.suf").string(), shape_.get(), why));
  EXPECT_EQ(why.cause, SaveFailureCause::kFolderNotWritable);
  EXPECT_EQ(why.errnoValue, EACCES);
  EXPECT_EQ(why.folder, folder.string());
  EXPECT_FALSE(why.targetExisted);
  EXPECT_EQ(entriesOf(folder), std::set<std::string>{"model.suf"});
}

// Loads that fail on the file itself pass an input/output error with the
// code and text for it; no model and no open file are left, and the next
// load reads its own file from the first line.
TEST_F(ReliabilityTest, UnreadableFilesAreInOutErrorsAndTheNextLoadWorks) {
  const fs::path good = dir_ / "good.suf";
  writeFile(good, std::string(kSmallShape));
  const fs::path unreadable = dir_ / "unreadable.suf";
  writeFile(unreadable, std::string(kSmallShape));
  ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
  const fs::path vanished = dir_ / "vanished.suf";
  writeFile(vanished, std::string(kSmallShape));
  const std::string vanishedPath = vanished.string();  // as the open dialog gave it
  fs::remove(vanished);

  struct Case {
    const char* name;
    std::string path;
    int code;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      // name                 path                                          code  text
      {"folder",              dir_.string(),                                5,    "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
      {"no read permission",  unreadable.string(),                          5,    "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
      {"vanished",            vanishedPath,                                 2,    "ﾌｧｲﾙが見つかりません"},
      {"file as folder",      (good / "x.suf").string(),                    3,    "不正なﾌｧｲﾙ名です"},
      {"name too long",       (dir_ / std::string(NAME_MAX + 1, 'n')).string(), 3, "不正なﾌｧｲﾙ名です"},
      // Opens, but every read fails with a device error.
      {"read error",          "/proc/self/mem",                             1117, "I/O ｴﾗｰ (1117)"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileModesApply modes;
    if (c.path == unreadable.string()) {
      if (const int fd = ::open(c.path.c_str(), O_RDONLY); fd >= 0) {
        ::close(fd);
        std::printf("note: case skipped, this user reads files whatever their modes\n");
        continue;
      }
    }
    zarkSource().ZarkMessage = "left over";
    try {
      ShapePtr shape(LoadShape(c.path));
      ADD_FAILURE() << "loaded";
    } catch (const InOutError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_EQ(zarkSource().ZarkMessage, "");
    EXPECT_FALSE(zarkSource().ShapeFileOpen);
    EXPECT_FALSE(isLoadInProgress());

    ShapePtr next(LoadShape(good.string()));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(textOf(next.get()), textOf(shape_.get()));
    EXPECT_EQ(zarkSource().LineCount, 17);
  }
}

// A file cut off at any byte loads or fails by one of the reader's ways:
// never a crash, a leak or a file left open (run under the sanitizers).
TEST_F(ReliabilityTest, EveryPrefixOfAValidFileLoadsOrFailsCleanly) {
  const fs::path examples = fs::path(VEMU_TEST_DATA_DIR) / ".." / ".." / "examples";
  std::vector<std::string> files = {std::string(kSmallShape)};
  for (const char* name : {"mixed.suf", "column.suf"}) {
    files.push_back(readFile(examples / name));
    ASSERT_FALSE(files.back().empty()) << name;
  }
  for (const std::string& file : files) {
    ShapePtr whole(loadShapeFromBytes(file));
    ASSERT_NE(whole, nullptr);
    const std::string expected = textOf(whole.get());
    for (std::size_t n = 0; n <= file.size(); ++n) {
      const std::string_view prefix = std::string_view(file).substr(0, n);
      try {
        ShapePtr shape(loadShapeFromBytes(prefix));
        if (shape == nullptr) {
          // Only "obj" cut before its "suf" fails by the result.
          const std::string& message = zarkSource().ZarkMessage;
          EXPECT_TRUE(message.empty() || message == unknownFormatMessage(zarkSource().LineCount))
              << n << ": " << message;
        } else if (n == file.size()) {
          EXPECT_EQ(textOf(shape.get()), expected);
        }
      } catch (const ConversionError&) {
        // Cut inside a primitive: a number is missing or cut short.
      }
      ASSERT_FALSE(zarkSource().ShapeFileOpen) << n;
      ASSERT_FALSE(isLoadInProgress()) << n;
    }
  }
}

// Two threads load at once, over and over. The reader holds one file at a
// time, so each load either reads its own bytes into its own model or is
// refused with ReaderBusyError; never a crash or a model of the other
// thread's bytes.
TEST(ReaderConcurrency, ConcurrentLoadsReadTheirOwnBytesOrAreRefused) {
  initializeZarkSource();
  constexpr int kLoads = 3000;
  std::atomic<int> refused{0};
  std::atomic<int> wrong{0};
  auto hammer = [&](const std::string& name) {
    std::string text = "obj suf " + name + " {\r\natr " + name + "\r\nprim poly (\r\n";
    for (int i = 0; i < 20; ++i) text += " 1 2 3\r\n";
    text += ")\r\n}\r\n";
    for (int i = 0; i < kLoads; ++i) {
      try {
        ShapePtr shape(loadShapeFromBytes(text));
        if (shape == nullptr || shape->Name != name || shape->Next != nullptr ||
            shape->Prims == nullptr || shape->Prims->Attribute->Name != name) {
          ++wrong;
        }
      } catch (const ReaderBusyError&) {
        ++refused;
      }
    }
  };
  std::thread first(hammer, "first");
  std::thread second(hammer, "second");
  first.join();
  second.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LT(refused.load(), 2 * kLoads);
  EXPECT_FALSE(isLoadInProgress());
  EXPECT_NE(ShapePtr(loadShapeFromBytes("obj suf after {")), nullptr);
}

}  // namespace
}  // namespace vemu
