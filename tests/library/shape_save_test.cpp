#include "zark/shape_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "writer_test_support.h"
#include "zark/zark_source.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;
using test_support::ModelBuilder;
using test_support::readFile;
using test_support::writeFile;

class ShapeSaveTest : public test_support::TempFolderTest {};

TEST_F(ShapeSaveTest, EmptiesZarkMessageOnEveryCall) {
  zarkSource().ZarkMessage = "left over";
  EXPECT_TRUE(SaveShape((dir_ / "ok.suf").string(), nullptr));
  EXPECT_EQ(zarkSource().ZarkMessage, "");
  zarkSource().ZarkMessage = "left over";
  EXPECT_FALSE(SaveShape((dir_ / "missing" / "x.suf").string(), nullptr));
  EXPECT_EQ(zarkSource().ZarkMessage, "");
}

// Each refused path fails with the cause the user can act on, names the
// folder the file would have gone to, and says whether a file was there.
TEST_F(ShapeSaveTest, UnwritablePathsFailWithoutTraceAndSayWhy) {
  fs::create_directory(dir_ / "folder");
  const fs::path readOnly = dir_ / "readonly.suf";
  writeFile(readOnly, "keep me");
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0666), 0);
  fs::create_symlink("elsewhere/x.suf", dir_ / "link.suf");
  fs::create_symlink("folder", dir_ / "folder-link");
  const std::set<std::string> before = folderEntries();
  const std::string dir = dir_.string();

  struct Case {
    const char* name;
    std::string path;
    SaveFailureCause cause;
    int errnoValue;
    std::string folder;
    bool targetExisted;
  };
  using C = SaveFailureCause;
  // clang-format off
  const Case cases[] = {
    // name                path                          cause                   errno   folder               existed
    // A name without a folder is in the current one, named by its path.
    {"empty name",         "",                           C::kOther,              ENOENT, fs::current_path().string(), false},
    {"missing folder",     dir + "/missing/x.suf",       C::kFolderMissing,      ENOENT, dir + "/missing",    false},
    {"link to a missing folder", dir + "/link.suf",      C::kFolderMissing,      ENOENT, dir + "/elsewhere",  false},
    {"file as folder",     readOnly.string() + "/x.suf", C::kFolderMissing,      ENOTDIR, readOnly.string(),  false},
    {"folder",             dir + "/folder",              C::kIsFolder,           EISDIR, dir,                 false},
    {"folder with slash",  dir + "/folder/",             C::kIsFolder,           EISDIR, dir + "/folder",     false},
    {"link to a folder",   dir + "/folder-link",         C::kIsFolder,           EISDIR, dir,                 false},
    {"new name with slash", dir + "/new.suf/",           C::kIsFolder,           EISDIR, dir + "/new.suf",    false},
    // Mode 0444 is refused even for root.
    {"read-only file",     readOnly.string(),            C::kTargetNotWritable,  EACCES, dir,                 true},
    {"pipe",               dir + "/pipe",                C::kTargetNotRegular,   0,      dir,                 true},
  };
  // clang-format on
  ModelBuilder b;
  b.object("x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveFailure why;
    EXPECT_FALSE(SaveShape(c.path, b.model(), why));
    EXPECT_EQ(why.cause, c.cause);
    EXPECT_EQ(why.errnoValue, c.errnoValue);
    EXPECT_EQ(why.folder, c.folder);
    EXPECT_EQ(why.targetExisted, c.targetExisted);
    EXPECT_FALSE(SaveShape(c.path, b.model()));
  }
  EXPECT_EQ(folderEntries(), before);
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_EQ(readFile(readOnly), "keep me");

  // A save that works leaves no cause from an earlier failure.
  SaveFailure why;
  ASSERT_FALSE(SaveShape(readOnly.string(), b.model(), why));
  ASSERT_TRUE(SaveShape(dir + "/ok.suf", b.model(), why));
  EXPECT_EQ(why.cause, SaveFailureCause::kOther);
  EXPECT_EQ(why.errnoValue, 0);
  EXPECT_EQ(why.folder, "");
  EXPECT_FALSE(why.targetExisted);
}

// A disk that fills up at any point of the save, or a final flush that
// fails, leaves the old file as it was and no temporary file behind.
TEST_F(ShapeSaveTest, FailedWriteKeepsTheOldFile) {
  ModelBuilder b;
  b.object("big");
  b.attribute("red");
  b.prim(pkUVShade, nullptr);
  for (int i = 0; i < 20000; ++i) b.vertex({i * 0.1, 1.0 / (i + 1), 2, 0, 0, 1, 0.25, i * 1e-3});
  const fs::path path = dir_ / "model.suf";
  const std::string old = "obj suf old {\r\n}\r\n";

  // The full text, to pick failure points across the buffer's flushes.
  ASSERT_TRUE(SaveShape((dir_ / "full.suf").string(), b.model()));
  const std::size_t total = fs::file_size(dir_ / "full.suf");
  ASSERT_GT(total, std::size_t{600} << 10);
  fs::remove(dir_ / "full.suf");

  for (std::size_t failAfter :
       {std::size_t{0}, std::size_t{10}, std::size_t{300} << 10, total - 1}) {
    SCOPED_TRACE(failAfter);
    writeFile(path, old);
    detail::setWriteFailureAfterBytes(failAfter);
    SaveFailure why;
    EXPECT_FALSE(SaveShape(path.string(), b.model(), why));
    EXPECT_EQ(why.cause, SaveFailureCause::kDiskFull);
    EXPECT_EQ(why.errnoValue, ENOSPC);
    EXPECT_TRUE(why.targetExisted);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(folderEntries(), std::set<std::string>{"model.suf"});
  }
  // With no file at the path there is none to keep.
  SaveFailure why;
  EXPECT_FALSE(SaveShape((dir_ / "new.suf").string(), b.model(), why));
  EXPECT_EQ(why.cause, SaveFailureCause::kDiskFull);
  EXPECT_FALSE(why.targetExisted);
  EXPECT_EQ(folderEntries(), std::set<std::string>{"model.suf"});

  detail::setWriteFailureAfterBytes(total);  // exactly enough room
  detail::setSyncFailure(true);
  EXPECT_FALSE(SaveShape(path.string(), b.model(), why));
  EXPECT_EQ(why.cause, SaveFailureCause::kOther);
  EXPECT_EQ(why.errnoValue, EIO);
  EXPECT_TRUE(why.targetExisted);
  EXPECT_EQ(readFile(path), old);
  EXPECT_EQ(folderEntries(), std::set<std::string>{"model.suf"});

  detail::setSyncFailure(false);
  EXPECT_TRUE(SaveShape(path.string(), b.model()));
  EXPECT_EQ(fs::file_size(path), total);
}

TEST_F(ShapeSaveTest, SymlinkSurvivesAndItsFileIsReplaced) {
  fs::create_directory(dir_ / "real");
  writeFile(dir_ / "real" / "target.suf", "old");
  fs::create_symlink("real/target.suf", dir_ / "link.suf");   // relative
  fs::create_symlink(dir_ / "link.suf", dir_ / "chain.suf");  // to a link
  fs::create_symlink("real/new.suf", dir_ / "dangling.suf");

  ModelBuilder b;
  b.object("linked");
  ASSERT_TRUE(SaveShape((dir_ / "chain.suf").string(), b.model()));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.suf"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "chain.suf"));
  EXPECT_EQ(readFile(dir_ / "real" / "target.suf"), "obj suf linked {\r\n}\r\n");

  ASSERT_TRUE(SaveShape((dir_ / "dangling.suf").string(), b.model()));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.suf"));
  EXPECT_EQ(readFile(dir_ / "real" / "new.suf"), "obj suf linked {\r\n}\r\n");
  EXPECT_EQ(folderEntries(),
            (std::set<std::string>{"real", "link.suf", "chain.suf", "dangling.suf"}));
}

TEST_F(ShapeSaveTest, PermissionsOfReplacedAndNewFiles) {
  const fs::path old = dir_ / "old.suf";
  writeFile(old, "old");
  ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
  ASSERT_TRUE(SaveShape(old.string(), nullptr));
  struct stat info {};
  ASSERT_EQ(::stat(old.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  const mode_t saved = ::umask(027);
  const bool ok = SaveShape((dir_ / "new.suf").string(), nullptr);
  ::umask(saved);
  ASSERT_TRUE(ok);
  ASSERT_EQ(::stat((dir_ / "new.suf").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A small model whose text names `name`, so each file's bytes are its own.
ShapePtr namedModel(const std::string& name) {
  auto* obj = new TZARK_Object;
  obj->Name = name;
  return ShapePtr(obj);
}

class SaveGroupTest : public test_support::TempFolderTest {
 protected:
  // A commit's results by their tags; each tag is named once.
  static std::map<std::size_t, SaveGroup::Result> byTag(
      const std::vector<SaveGroup::Result>& results) {
    std::map<std::size_t, SaveGroup::Result> tagged;
    for (const SaveGroup::Result& result : results) {
      EXPECT_TRUE(tagged.emplace(result.tag, result).second) << "tag " << result.tag << " twice";
    }
    return tagged;
  }

  // Every file under the folder, subfolders included, relative to it.
  std::set<std::string> allFiles() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (!entry.is_directory()) names.insert(fs::relative(entry.path(), dir_).string());
    }
    return names;
  }
};

TEST_F(SaveGroupTest, CommitPutsEveryFileInPlaceAsSaveShapeWould) {
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  writeFile(dir_ / "a" / "old.suf", "old");
  ::chmod((dir_ / "a" / "old.suf").c_str(), 0640);
  const std::string paths[] = {"a/old.suf", "a/new.suf", "b/new.suf"};
  {
    SaveGroup group;
    for (const std::string& path : paths) {
      SaveFailure why;
      ASSERT_TRUE(group.add(group.size(), (dir_ / path).string(), namedModel(path).get(), why))
          << path;
    }
    EXPECT_EQ(group.size(), 3u);
    // Nothing is in place before the commit: the old file is as it was.
    EXPECT_EQ(readFile(dir_ / "a" / "old.suf"), "old");
    EXPECT_FALSE(fs::exists(dir_ / "a" / "new.suf"));
    const std::map<std::size_t, SaveGroup::Result> results = byTag(group.commit());
    ASSERT_EQ(results.size(), 3u);
    for (const auto& [tag, result] : results) EXPECT_TRUE(result.saved) << tag;
    EXPECT_EQ(group.size(), 0u);
  }
  EXPECT_EQ(allFiles(), (std::set<std::string>{"a/new.suf", "a/old.suf", "b/new.suf"}));
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(SaveShape((dir_ / "alone.suf").string(), namedModel(path).get()));
    EXPECT_EQ(readFile(dir_ / path), readFile(dir_ / "alone.suf"));
  }
  EXPECT_EQ(fs::status(dir_ / "a" / "old.suf").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SaveGroupTest, DiscardedOrDestroyedGroupLeavesTheTargetsAlone) {
  writeFile(dir_ / "one.suf", "old");
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "discarded");
    {
      SaveGroup group;
      SaveFailure why;
      ASSERT_TRUE(group.add(1, (dir_ / "one.suf").string(), namedModel("x").get(), why));
      ASSERT_TRUE(group.add(2, (dir_ / "two.suf").string(), namedModel("y").get(), why));
      if (!destroy) {
        group.discard();
        EXPECT_EQ(group.size(), 0u);
        EXPECT_TRUE(group.commit().empty());
      }
    }
    EXPECT_EQ(allFiles(), std::set<std::string>{"one.suf"});
    EXPECT_EQ(readFile(dir_ / "one.suf"), "old");
  }
}

// A group handed over (to another thread, in a batch) takes its files along:
// the one left behind neither commits nor removes them, and gathers anew.
TEST_F(SaveGroupTest, MovedGroupTakesItsFilesAlong) {
  SaveGroup gathering;
  SaveFailure why;
  ASSERT_TRUE(gathering.add(1, (dir_ / "first.suf").string(), namedModel("a").get(), why));
  SaveGroup handed = std::move(gathering);
  EXPECT_EQ(gathering.size(), 0u);  // NOLINT(bugprone-use-after-move): emptied on purpose
  ASSERT_TRUE(gathering.add(2, (dir_ / "second.suf").string(), namedModel("b").get(), why));
  gathering.discard();
  ASSERT_EQ(handed.size(), 1u);
  ASSERT_TRUE(handed.commit().at(0).saved);
  SaveGroup assigned;
  ASSERT_TRUE(assigned.add(3, (dir_ / "third.suf").string(), namedModel("c").get(), why));
  assigned = std::move(handed);  // the waiting file of `assigned` is discarded
  EXPECT_EQ(assigned.size(), 0u);
  EXPECT_EQ(allFiles(), std::set<std::string>{"first.suf"});
}

// A failed add leaves no entry behind, so the results that follow name only
// the files that were added, each by its own tag.
TEST_F(SaveGroupTest, FailedAddLeavesNothingAndTheGroupGoesOn) {
  SaveGroup group;
  SaveFailure why;
  ASSERT_TRUE(group.add(10, (dir_ / "first.suf").string(), namedModel("a").get(), why));
  detail::setWriteFailureAfterBytes(4);
  EXPECT_FALSE(group.add(11, (dir_ / "full.suf").string(), namedModel("b").get(), why));
  EXPECT_EQ(why.cause, SaveFailureCause::kDiskFull);
  detail::setWriteFailureAfterBytes(detail::kNoWriteFailure);
  EXPECT_FALSE(group.add(12, (dir_ / "missing" / "x.suf").string(), namedModel("c").get(), why));
  EXPECT_EQ(why.cause, SaveFailureCause::kFolderMissing);
  ASSERT_TRUE(group.add(13, (dir_ / "last.suf").string(), namedModel("d").get(), why));
  EXPECT_EQ(group.size(), 2u);
  const std::map<std::size_t, SaveGroup::Result> results = byTag(group.commit());
  EXPECT_EQ(results.size(), 2u);
  EXPECT_TRUE(results.at(10).saved);
  EXPECT_TRUE(results.at(13).saved);
  EXPECT_EQ(allFiles(), (std::set<std::string>{"first.suf", "last.suf"}));
}

// A file taken back leaves nothing behind and no result; the others commit.
TEST_F(SaveGroupTest, DroppedFileIsNeitherPutInPlaceNorReported) {
  writeFile(dir_ / "kept.suf", "old");
  SaveGroup group;
  SaveFailure why;
  ASSERT_TRUE(group.add(1, (dir_ / "one.suf").string(), namedModel("a").get(), why));
  ASSERT_TRUE(group.add(2, (dir_ / "kept.suf").string(), namedModel("b").get(), why));
  ASSERT_TRUE(group.add(3, (dir_ / "three.suf").string(), namedModel("c").get(), why));
  EXPECT_EQ(group.drop(2), 1u);
  EXPECT_EQ(group.drop(2), 0u);
  EXPECT_EQ(group.drop(9), 0u);
  EXPECT_EQ(group.size(), 2u);
  EXPECT_EQ(allFiles().size(), 3u);  // kept.suf and the temporary files of the two waiting
  const std::map<std::size_t, SaveGroup::Result> results = byTag(group.commit());
  EXPECT_EQ(results.size(), 2u);
  EXPECT_TRUE(results.at(1).saved);
  EXPECT_TRUE(results.at(3).saved);
  EXPECT_EQ(results.count(2), 0u);
  EXPECT_EQ(allFiles(), (std::set<std::string>{"kept.suf", "one.suf", "three.suf"}));
  EXPECT_EQ(readFile(dir_ / "kept.suf"), "old");
}

TEST_F(SaveGroupTest, RenameFailingForOneFileFailsThatFileOnly) {
  writeFile(dir_ / "keep.suf", "old");
  SaveGroup group;
  SaveFailure why;
  // Tags need not follow the order of adding.
  const std::pair<std::size_t, const char*> files[] = {
      {30, "keep.suf"}, {20, "blocked.suf"}, {10, "fine.suf"}};
  for (const auto& [tag, name] : files) {
    ASSERT_TRUE(group.add(tag, (dir_ / name).string(), namedModel(name).get(), why)) << name;
  }
  // Between the write and the commit a folder takes the second file's place:
  // a file cannot be renamed over it.
  fs::create_directories(dir_ / "blocked.suf" / "inside");
  const std::map<std::size_t, SaveGroup::Result> results = byTag(group.commit());
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results.at(30).saved);
  EXPECT_FALSE(results.at(20).saved);
  EXPECT_EQ(results.at(20).why.cause, SaveFailureCause::kIsFolder);
  EXPECT_EQ(results.at(20).why.folder, dir_.string());
  EXPECT_TRUE(results.at(10).saved);
  EXPECT_EQ(allFiles(), (std::set<std::string>{"fine.suf", "keep.suf"}));
  EXPECT_NE(readFile(dir_ / "keep.suf"), "old");
  EXPECT_TRUE(fs::is_directory(dir_ / "blocked.suf" / "inside"));
}

// Below a root, a link where a file or one of its folders would go fails
// that file, whether it was there before the add or came before the commit:
// the link stays, and nothing is written where it leads.
TEST_F(SaveGroupTest, BelowARootNoLinkIsFollowed) {
  const fs::path out = dir_ / "out";
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(out / "sub");
  fs::create_directories(out / "moved");
  fs::create_directories(elsewhere / "folder");
  writeFile(elsewhere / "precious.suf", "precious");
  writeFile(out / "old.suf", "old");
  fs::create_symlink(elsewhere / "precious.suf", out / "link.suf");
  fs::create_directory_symlink(elsewhere / "folder", out / "linked");
  const auto root = std::make_shared<const FolderRoot>(out.string());
  SaveGroup group(GroupSync::kReplacingFiles, root);
  const auto add = [&](std::size_t tag, const std::string& path, SaveFailure& why) {
    return group.add(tag, (out / path).string(), namedModel(path).get(), why);
  };

  SaveFailure why;
  EXPECT_FALSE(add(1, "link.suf", why));
  EXPECT_EQ(why.cause, SaveFailureCause::kTargetIsLink);
  EXPECT_FALSE(add(2, "linked/a.suf", why));
  EXPECT_EQ(why.cause, SaveFailureCause::kFolderIsLink);
  EXPECT_EQ(why.folder, (out / "linked").string());
  EXPECT_FALSE(group.add(3, (dir_ / "beside.suf").string(), namedModel("x").get(), why));
  EXPECT_EQ(why.errnoValue, EXDEV);

  // Links swapped in between the add and the commit, over a new file, over
  // one replaced, and in place of a folder moved out of the root; a file in
  // a subfolder goes in place.
  ASSERT_TRUE(add(4, "new.suf", why));
  ASSERT_TRUE(add(5, "old.suf", why));
  ASSERT_TRUE(add(6, "sub/fine.suf", why));
  ASSERT_TRUE(add(7, "moved/x.suf", why));
  EXPECT_EQ(group.size(), 4u);
  fs::create_symlink(elsewhere / "precious.suf", out / "new.suf");
  fs::remove(out / "old.suf");
  fs::create_symlink(elsewhere / "precious.suf", out / "old.suf");
  fs::rename(out / "moved", elsewhere / "moved");
  fs::create_directory_symlink(elsewhere / "moved", out / "moved");
  const std::map<std::size_t, SaveGroup::Result> results = byTag(group.commit());
  ASSERT_EQ(results.size(), 4u);
  EXPECT_FALSE(results.at(7).saved);
  EXPECT_EQ(results.at(7).why.cause, SaveFailureCause::kFolderIsLink);
  EXPECT_TRUE(fs::is_empty(elsewhere / "moved"));
  for (const std::size_t tag : {4u, 5u}) {
    SCOPED_TRACE(tag);
    EXPECT_FALSE(results.at(tag).saved);
    EXPECT_EQ(results.at(tag).why.cause, SaveFailureCause::kTargetIsLink);
    EXPECT_FALSE(results.at(tag).why.targetExisted);
  }
  EXPECT_TRUE(results.at(6).saved);
  EXPECT_EQ(readFile(elsewhere / "precious.suf"), "precious");
  EXPECT_TRUE(fs::is_empty(elsewhere / "folder"));
  for (const char* link : {"link.suf", "linked", "new.suf", "old.suf", "moved"}) {
    EXPECT_TRUE(fs::is_symlink(out / link)) << link;
  }
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    names.insert(entry.path().lexically_relative(out).string());
  }
  // No temporary file is left either.
  EXPECT_EQ(names, (std::set<std::string>{"link.suf", "linked", "moved", "new.suf", "old.suf",
                                          "sub", "sub/fine.suf"}));
}

// A file written piece by piece is put in place whole or not at all: a
// write that fails (a full disk) leaves the old file and nothing beside it.
TEST_F(SaveGroupTest, ReplacingFileIsWholeOrAbsent) {
  writeFile(dir_ / "report.csv", "old");
  const std::string path = (dir_ / "report.csv").string();
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full disk" : "room");
    detail::setWriteFailureAfterBytes(full ? 5 : detail::kNoWriteFailure);
    {
      ReplacingFile file;
      SaveFailure why;
      ASSERT_TRUE(file.open(path, why));
      EXPECT_TRUE(file.write("new ", 4));
      EXPECT_EQ(file.write("text", 4), !full);
      EXPECT_EQ(readFile(dir_ / "report.csv"), "old");  // nothing in place before the commit
      EXPECT_EQ(file.commit(why), !full);
      if (full) {
        EXPECT_EQ(why.cause, SaveFailureCause::kDiskFull);
        EXPECT_TRUE(why.targetExisted);
      }
    }
    detail::setWriteFailureAfterBytes(detail::kNoWriteFailure);
    EXPECT_EQ(readFile(dir_ / "report.csv"), full ? "old" : "new text");
    EXPECT_EQ(folderEntries(), std::set<std::string>{"report.csv"});
  }
}

// What a handler that ends the program at once calls: the temporary files
// of the saves waiting go, their targets stay.
TEST_F(SaveGroupTest, TemporaryFilesCanBeRemovedAtOnce) {
  writeFile(dir_ / "old.suf", "old");
  SaveGroup group;
  ReplacingFile report;
  SaveFailure why;
  ASSERT_TRUE(group.add(1, (dir_ / "old.suf").string(), namedModel("a").get(), why));
  ASSERT_TRUE(group.add(2, (dir_ / "new.suf").string(), namedModel("b").get(), why));
  ASSERT_TRUE(report.open((dir_ / "report.csv").string(), why));
  EXPECT_EQ(folderEntries().size(), 4u);
  removeTemporaryFilesNow();
  EXPECT_EQ(folderEntries(), std::set<std::string>{"old.suf"});
  EXPECT_EQ(readFile(dir_ / "old.suf"), "old");
  // From then on no save makes a temporary file, which the process, about
  // to end, would leave behind.
  EXPECT_FALSE(group.add(3, (dir_ / "late.suf").string(), namedModel("c").get(), why));
  EXPECT_EQ(folderEntries(), std::set<std::string>{"old.suf"});
  detail::reopenTemporaryFilesForTesting();
  group.discard();
}

// A file is put in place only once its data is durable, when its group
// makes it durable at all: with every file synced a failed sync keeps every
// target as it was; with only replacing files synced, a new file goes in
// place unsynced while the file it would have replaced stays.
TEST_F(SaveGroupTest, FailedSyncPutsInPlaceOnlyWhatNeedsNoSync) {
  for (const GroupSync sync : {GroupSync::kEveryFile, GroupSync::kReplacingFiles}) {
    const bool everyFile = sync == GroupSync::kEveryFile;
    SCOPED_TRACE(everyFile ? "every file" : "replacing files");
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    writeFile(dir_ / "one.suf", "old");
    SaveGroup group(sync);
    SaveFailure why;
    ASSERT_TRUE(group.add(1, (dir_ / "one.suf").string(), namedModel("x").get(), why));
    ASSERT_TRUE(group.add(2, (dir_ / "two.suf").string(), namedModel("y").get(), why));
    detail::setSyncFailure(true);
    const std::map<std::size_t, SaveGroup::Result> results = byTag(group.commit());
    detail::setSyncFailure(false);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results.at(1).saved);
    EXPECT_EQ(results.at(1).why.cause, SaveFailureCause::kOther);
    EXPECT_EQ(results.at(1).why.errnoValue, EIO);
    EXPECT_TRUE(results.at(1).why.targetExisted);
    EXPECT_EQ(readFile(dir_ / "one.suf"), "old");
    EXPECT_EQ(results.at(2).saved, !everyFile);
    if (everyFile) {
      EXPECT_EQ(results.at(2).why.errnoValue, EIO);
      EXPECT_FALSE(results.at(2).why.targetExisted);
      EXPECT_EQ(allFiles(), std::set<std::string>{"one.suf"});
    } else {
      EXPECT_EQ(allFiles(), (std::set<std::string>{"one.suf", "two.suf"}));
      EXPECT_NE(readFile(dir_ / "two.suf").find("obj suf y {"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vemu
