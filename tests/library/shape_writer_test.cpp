#include "zark/shape_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "zark/shape_reader.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;

// Builds a model by hand, linked as the reader links it.
class ModelBuilder {
 public:
  TZARK_Object* object(const std::string& name) {
    auto* obj = new TZARK_Object;
    obj->Name = name;
    if (last_ == nullptr) {
      model_.reset(obj);
    } else {
      last_->Next = obj;
      obj->Prev = last_;
      obj->Attrs = last_->Attrs;
    }
    last_ = obj;
    prim_ = nullptr;
    return obj;
  }

  // A new attribute at the head of the chain (needs an object first).
  TZARK_Attribute* attribute(const std::string& name) {
    auto* attr = new TZARK_Attribute;
    attr->Name = name;
    attr->Next = model_->Attrs;
    for (TZARK_Object* obj = model_.get(); obj != nullptr; obj = obj->Next) obj->Attrs = attr;
    return attr;
  }

  TZARK_Primitive* prim(TZARK_PrimKind kind, TZARK_Attribute* attr) {
    auto* prim = new TZARK_Primitive;
    prim->Kind = kind;
    prim->Attribute = attr;
    if (prim_ == nullptr) {
      last_->Prims = prim;
    } else {
      prim_->Next = prim;
      prim->Prev = prim_;
    }
    prim_ = prim;
    vertex_ = nullptr;
    return prim;
  }

  // The numbers the primitive's kind gives, in file order.
  void vertex(std::initializer_list<double> numbers) {
    auto* v = new TZARK_Vertex;
    if (vertex_ == nullptr) {
      prim_->Vertices = v;
    } else {
      vertex_->Next = v;
      v->Prev = vertex_;
    }
    vertex_ = v;
    const double* n = numbers.begin();
    v->X = *n++;
    v->Y = *n++;
    v->Z = *n++;
    if (prim_->Kind == pkShade || prim_->Kind == pkUVShade) {
      v->NX = *n++;
      v->NY = *n++;
      v->NZ = *n++;
    }
    if (prim_->Kind == pkUVPoly || prim_->Kind == pkUVShade) {
      v->U = *n++;
      v->V = *n++;
    }
  }

  const TZARK_Object* model() const { return model_.get(); }

 private:
  ShapePtr model_;
  TZARK_Object* last_ = nullptr;
  TZARK_Primitive* prim_ = nullptr;
  TZARK_Vertex* vertex_ = nullptr;
};

std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ShapeWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initializeZarkSource();
    char pattern[] = "/tmp/vemu-writer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    detail::setWriteFailureAfterBytes(detail::kNoWriteFailure);
    detail::setSyncFailure(false);
    fs::remove_all(dir_);
  }

  std::set<std::string> folderEntries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  fs::path dir_;
};

TEST_F(ShapeWriterTest, WritesTheCanonicalLayout) {
  ModelBuilder b;
  b.object("box");
  TZARK_Attribute* red = b.attribute("red");
  b.prim(pkPoly, red);
  b.vertex({0, 0, 0});
  b.vertex({1, 0, 0});
  b.vertex({1, 1, 0});
  b.prim(pkUVShade, red);
  b.vertex({0, 0, 1, 0, 0, 1, 0, 0.5});
  b.vertex({1, 0, 1, 0, 0, 1, 1, 0.5});
  b.vertex({1, 1, 1, 0, 0, 1, 1, 1});
  TZARK_Attribute* blue = b.attribute("blue");
  b.prim(pkShade, blue);
  b.vertex({-0.5, 2.25, 1e-5, 0, 1, 0});
  b.prim(pkUVPoly, blue);
  b.vertex({0.1 + 0.2, -0.0, 1e15, 1.0 / 3, 2.0 / 3});

  // An older, longer file at the path is replaced whole.
  const fs::path path = dir_ / "out.suf";
  writeFile(path, std::string(10000, 'x'));
  ASSERT_TRUE(SaveShape(path.string(), b.model()));
  EXPECT_EQ(readFile(path), crlf(R"(obj suf box {
atr red
prim poly (
    0 0 0
    1 0 0
    1 1 0
)
prim uvshade (
    0 0 1  0 0 1  0 0.5
    1 0 1  0 0 1  1 0.5
    1 1 1  0 0 1  1 1
)
atr blue
prim shade (
    -0.5 2.25 1E-5  0 1 0
)
prim uvpoly (
    0.3 0 1E15  0.333333333333333 0.666666666666667
)
}
)"));
  EXPECT_EQ(folderEntries(), std::set<std::string>{"out.suf"});
}

// The line goes by record identity: a second record named "red" gets its
// own line, a primitive without attribute gets none but still counts as a
// change, and every object starts afresh.
TEST_F(ShapeWriterTest, AttributeLinesFollowRecordChanges) {
  ModelBuilder b;
  b.object("one");
  TZARK_Attribute* a = b.attribute("red");
  TZARK_Attribute* bAttr = b.attribute("blue");
  TZARK_Attribute* sameName = b.attribute("red");
  for (TZARK_Attribute* attr :
       {a, a, bAttr, a, sameName, static_cast<TZARK_Attribute*>(nullptr), a}) {
    b.prim(pkPoly, attr);
  }
  b.object("two");
  b.prim(pkPoly, a);
  ASSERT_TRUE(SaveShape((dir_ / "a.suf").string(), b.model()));
  EXPECT_EQ(readFile(dir_ / "a.suf"), crlf(R"(obj suf one {
atr red
prim poly (
)
prim poly (
)
atr blue
prim poly (
)
atr red
prim poly (
)
atr red
prim poly (
)
prim poly (
)
atr red
prim poly (
)
}
obj suf two {
atr red
prim poly (
)
}
)"));
}

TEST_F(ShapeWriterTest, SparseModels) {
  ModelBuilder b;
  b.object("");  // two spaces between suf and {
  b.attribute("unused");
  b.object("empty");
  b.object("nulls");
  b.prim(pkShade, nullptr);
  b.vertex({1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(SaveShape((dir_ / "s.suf").string(), b.model()));
  EXPECT_EQ(readFile(dir_ / "s.suf"), crlf(R"(obj suf  {
}
obj suf empty {
}
obj suf nulls {
prim shade (
    1 2 3  4 5 6
)
}
)"));
}

TEST_F(ShapeWriterTest, EmptyModelGivesEmptyFile) {
  const fs::path path = dir_ / "empty.suf";
  writeFile(path, "old");
  ASSERT_TRUE(SaveShape(path.string(), nullptr));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(ShapeWriterTest, EmptiesZarkMessageOnEveryCall) {
  zarkSource().ZarkMessage = "left over";
  EXPECT_TRUE(SaveShape((dir_ / "ok.suf").string(), nullptr));
  EXPECT_EQ(zarkSource().ZarkMessage, "");
  zarkSource().ZarkMessage = "left over";
  EXPECT_FALSE(SaveShape((dir_ / "missing" / "x.suf").string(), nullptr));
  EXPECT_EQ(zarkSource().ZarkMessage, "");
}

// Each refused path fails with the cause the user can act on, names the
// folder the file would have gone to, and says whether a file was there.
TEST_F(ShapeWriterTest, UnwritablePathsFailWithoutTraceAndSayWhy) {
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
TEST_F(ShapeWriterTest, FailedWriteKeepsTheOldFile) {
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

TEST_F(ShapeWriterTest, SymlinkSurvivesAndItsFileIsReplaced) {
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

TEST_F(ShapeWriterTest, PermissionsOfReplacedAndNewFiles) {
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

// What the writer wrote reads back as a model that is written the same,
// with values rounded to 15 digits once and then stable.
TEST_F(ShapeWriterTest, WrittenFileReadsBackAndWritesTheSameBytes) {
  ModelBuilder b;
  b.object("first");
  TZARK_Attribute* red = b.attribute("red");
  b.prim(pkPoly, nullptr);
  b.vertex({0.1 + 0.2, -0.0, 1e-300});
  b.prim(pkUVShade, red);
  b.vertex({1.0 / 3, 2.5e-10, 123456789012345678.0, 0, -1, 0, 0.5, 0.999999999999999999});
  b.object("second");
  b.prim(pkShade, red);
  b.vertex({4.9e-324, -1e15, 0.0001, 1, 0, 0});
  ASSERT_TRUE(SaveShape((dir_ / "a.suf").string(), b.model()));
  ShapePtr again(LoadShape((dir_ / "a.suf").string()));
  ASSERT_NE(again, nullptr) << zarkSource().ZarkMessage;
  ASSERT_TRUE(SaveShape((dir_ / "b.suf").string(), again.get()));
  EXPECT_EQ(readFile(dir_ / "b.suf"), readFile(dir_ / "a.suf"));
}

// A name longer than the writer's buffer goes out whole and in order.
TEST(WriteShapeText, LongNamePassesTheBuffer) {
  struct StringSink final : detail::ShapeTextSink {
    bool write(const char* data, std::size_t size) noexcept override {
      text.append(data, size);
      ++chunks;
      return true;
    }
    std::string text;
    int chunks = 0;
  };
  const std::string name(1 << 20, 'n');
  ModelBuilder b;
  b.object(name);
  b.object("after");
  StringSink sink;
  ASSERT_TRUE(detail::writeShapeText(b.model(), sink));
  EXPECT_EQ(sink.text, "obj suf " + name + " {\r\n}\r\nobj suf after {\r\n}\r\n");
  EXPECT_GT(sink.chunks, 1);
}

// A small model whose text names `name`, so each file's bytes are its own.
ShapePtr namedModel(const std::string& name) {
  auto* obj = new TZARK_Object;
  obj->Name = name;
  return ShapePtr(obj);
}

class SaveGroupTest : public ShapeWriterTest {
 protected:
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
      ASSERT_TRUE(group.add((dir_ / path).string(), namedModel(path).get(), why)) << path;
    }
    EXPECT_EQ(group.size(), 3u);
    // Nothing is in place before the commit: the old file is as it was.
    EXPECT_EQ(readFile(dir_ / "a" / "old.suf"), "old");
    EXPECT_FALSE(fs::exists(dir_ / "a" / "new.suf"));
    const std::vector<SaveGroup::Result> results = group.commit();
    ASSERT_EQ(results.size(), 3u);
    for (const SaveGroup::Result& result : results) EXPECT_TRUE(result.saved);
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
      ASSERT_TRUE(group.add((dir_ / "one.suf").string(), namedModel("x").get(), why));
      ASSERT_TRUE(group.add((dir_ / "two.suf").string(), namedModel("y").get(), why));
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
  ASSERT_TRUE(gathering.add((dir_ / "first.suf").string(), namedModel("a").get(), why));
  SaveGroup handed = std::move(gathering);
  EXPECT_EQ(gathering.size(), 0u);  // NOLINT(bugprone-use-after-move): emptied on purpose
  ASSERT_TRUE(gathering.add((dir_ / "second.suf").string(), namedModel("b").get(), why));
  gathering.discard();
  ASSERT_EQ(handed.size(), 1u);
  ASSERT_TRUE(handed.commit().at(0).saved);
  SaveGroup assigned;
  ASSERT_TRUE(assigned.add((dir_ / "third.suf").string(), namedModel("c").get(), why));
  assigned = std::move(handed);  // the waiting file of `assigned` is discarded
  EXPECT_EQ(assigned.size(), 0u);
  EXPECT_EQ(allFiles(), std::set<std::string>{"first.suf"});
}

TEST_F(SaveGroupTest, FailedAddLeavesNothingAndTheGroupGoesOn) {
  SaveGroup group;
  SaveFailure why;
  ASSERT_TRUE(group.add((dir_ / "first.suf").string(), namedModel("a").get(), why));
  detail::setWriteFailureAfterBytes(4);
  EXPECT_FALSE(group.add((dir_ / "full.suf").string(), namedModel("b").get(), why));
  EXPECT_EQ(why.cause, SaveFailureCause::kDiskFull);
  detail::setWriteFailureAfterBytes(detail::kNoWriteFailure);
  EXPECT_FALSE(group.add((dir_ / "missing" / "x.suf").string(), namedModel("c").get(), why));
  EXPECT_EQ(why.cause, SaveFailureCause::kFolderMissing);
  EXPECT_EQ(group.size(), 1u);
  const std::vector<SaveGroup::Result> results = group.commit();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].saved);
  EXPECT_EQ(allFiles(), std::set<std::string>{"first.suf"});
}

TEST_F(SaveGroupTest, RenameFailingForOneFileFailsThatFileOnly) {
  writeFile(dir_ / "keep.suf", "old");
  SaveGroup group;
  SaveFailure why;
  for (const char* name : {"keep.suf", "blocked.suf", "fine.suf"}) {
    ASSERT_TRUE(group.add((dir_ / name).string(), namedModel(name).get(), why)) << name;
  }
  // Between the write and the commit a folder takes the second file's place:
  // a file cannot be renamed over it.
  fs::create_directories(dir_ / "blocked.suf" / "inside");
  const std::vector<SaveGroup::Result> results = group.commit();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_TRUE(results[0].saved);
  EXPECT_FALSE(results[1].saved);
  EXPECT_EQ(results[1].why.cause, SaveFailureCause::kIsFolder);
  EXPECT_EQ(results[1].why.folder, dir_.string());
  EXPECT_TRUE(results[2].saved);
  EXPECT_EQ(allFiles(), (std::set<std::string>{"fine.suf", "keep.suf"}));
  EXPECT_NE(readFile(dir_ / "keep.suf"), "old");
  EXPECT_TRUE(fs::is_directory(dir_ / "blocked.suf" / "inside"));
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
    ASSERT_TRUE(group.add((dir_ / "one.suf").string(), namedModel("x").get(), why));
    ASSERT_TRUE(group.add((dir_ / "two.suf").string(), namedModel("y").get(), why));
    detail::setSyncFailure(true);
    const std::vector<SaveGroup::Result> results = group.commit();
    detail::setSyncFailure(false);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].saved);
    EXPECT_EQ(results[0].why.cause, SaveFailureCause::kOther);
    EXPECT_EQ(results[0].why.errnoValue, EIO);
    EXPECT_TRUE(results[0].why.targetExisted);
    EXPECT_EQ(readFile(dir_ / "one.suf"), "old");
    EXPECT_EQ(results[1].saved, !everyFile);
    if (everyFile) {
      EXPECT_EQ(results[1].why.errnoValue, EIO);
      EXPECT_FALSE(results[1].why.targetExisted);
      EXPECT_EQ(allFiles(), std::set<std::string>{"one.suf"});
    } else {
      EXPECT_EQ(allFiles(), (std::set<std::string>{"one.suf", "two.suf"}));
      EXPECT_NE(readFile(dir_ / "two.suf").find("obj suf y {"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vemu
