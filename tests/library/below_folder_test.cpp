/*
 * Tests a root folder in two ways: opening or making folders below it on a real tree, and working
 * out from path text whether a file lies below it. Both tests run a table of cases, each traced by
 * name or paths. The fixture builds the tree, with a link inside the root that leads out of it;
 * the second test creates none of the paths it names.
 */
#include "zark/below_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "writer_test_support.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;
using test_support::writeFile;

class BelowFolderTest : public test_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    fs::create_directories(dir_ / "root" / "a");
    fs::create_directories(dir_ / "elsewhere");
    writeFile(dir_ / "root" / "file", "x");
    // The link's target lies outside the root, so a folder made through it would show up in
    // "elsewhere".
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "root" / "a" / "link");
  }
};

TEST_F(BelowFolderTest, ReachesAndMakesFoldersButNeverThroughALink) {
  const FolderRoot root((dir_ / "root").string());
  ASSERT_EQ(root.error(), 0);
  struct Case {
    const char* name;
    const char* relative;
    bool make;
    int errnoValue;        // 0: opened
    const char* failedAt;  // the part that failed
  };
  // clang-format off
  const Case cases[] = {
      // name                  relative          make   errno    failed at
      {"the root again",       "",               false, 0,       ""},
      {"a folder",             "./a//",          false, 0,       ""},
      {"made on the way",      "a/new/deeper",   true,  0,       ""},
      {"missing, not made",    "a/none/x",       false, ENOENT,  "a/none"},
      {"a link to a folder",   "a/link/x",       true,  ELOOP,   "a/link"},
      {"a link, last part",    "a/link",         false, ELOOP,   "a/link"},
      {"a file on the way",    "file/x",         true,  ENOTDIR, "file"},
      {"up and out",           "a/../..",        false, EINVAL,  "a/.."},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so an earlier case's error or offset cannot satisfy the checks.
    BelowFailure failure;
    const FolderFd folder = openFolderBelow(root.fd(), c.relative, c.make, failure);
    EXPECT_EQ(folder.isOpen(), c.errnoValue == 0);
    EXPECT_EQ(failure.errnoValue, c.errnoValue);
    // partEnd counts characters from the start of the path through the failed part: 6 in
    // "a/none/x" gives "a/none". After success it must be 0.
    EXPECT_EQ(std::string_view(c.relative).substr(0, failure.partEnd), c.failedAt);
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "root" / "a" / "new" / "deeper"));
  // The link is left as it is, and nothing was made through it.
  EXPECT_TRUE(fs::is_symlink(dir_ / "root" / "a" / "link"));
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(BelowFolderTest, FilesBelongToTheRootByTheirPath) {
  struct Case {
    const char* root;
    const char* file;
    // "outer/a.suf" begins with "out" but has no separator there, and "out/" names the root
    // itself, so both are null.
    const char* relative;  // null: not below the root
  };
  // clang-format off
  const Case cases[] = {
      {"out",  "out/a.suf",     "a.suf"},
      {"out/", "out/a/b.suf",   "a/b.suf"},
      {"out",  "out//a.suf",    "a.suf"},
      {"out",  "outer/a.suf",   nullptr},
      {"out",  "out",           nullptr},
      {"out",  "out/",          nullptr},
      {"out",  "elsewhere.suf", nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.file);
    const FolderRoot root(c.root);
    std::string_view relative;
    EXPECT_EQ(root.relativeOf(c.file, relative), c.relative != nullptr);
    // Comparing against a null c.relative would build a string_view from a null pointer.
    if (c.relative != nullptr) {
      EXPECT_EQ(relative, c.relative);
    }
  }
}

}  // namespace
}  // namespace vemu
