/*
 * Exercises a list of recently opened paths that keeps its newest entry in front, holds a path
 * once, ignores an empty one, drops the oldest beyond eight, and applies the same rules to the
 * list it is constructed from.
 */
#include "core/recent_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemu::app {
namespace {

using Paths = std::vector<std::string>;

TEST(RecentFilesTest, NewestFirstOnceEachAndNoMoreThanEight) {
  RecentFiles recent;
  for (const char* path : {"/a.suf", "/b.suf", "/c.suf"}) recent.opened(path);
  EXPECT_EQ(recent.paths(), (Paths{"/c.suf", "/b.suf", "/a.suf"}));
  // Opened again: to the front, not twice in the list.
  recent.opened("/a.suf");
  EXPECT_EQ(recent.paths(), (Paths{"/a.suf", "/c.suf", "/b.suf"}));
  recent.opened("");
  EXPECT_EQ(recent.paths().size(), 3u);

  for (int i = 0; i < 8; ++i) recent.opened("/n" + std::to_string(i) + ".suf");
  ASSERT_EQ(recent.paths().size(), RecentFiles::kMost);
  EXPECT_EQ(recent.paths().front(), "/n7.suf");
  EXPECT_EQ(recent.paths().back(), "/n0.suf");
}

TEST(RecentFilesTest, ForgetsAMissingFileAndTidiesWhatWasKept) {
  // Of the 11 paths given, the empty one and the second /a.suf go, which leaves nine, and /i.suf
  // falls to the limit of eight; forgetting /c.suf does not bring it back.
  RecentFiles recent(Paths{"/a.suf", "", "/b.suf", "/a.suf", "/c.suf", "/d.suf", "/e.suf", "/f.suf",
                           "/g.suf", "/h.suf", "/i.suf"});
  EXPECT_EQ(recent.paths(), (Paths{"/a.suf", "/b.suf", "/c.suf", "/d.suf", "/e.suf", "/f.suf",
                                   "/g.suf", "/h.suf"}));
  EXPECT_TRUE(recent.forget("/c.suf"));
  EXPECT_FALSE(recent.forget("/c.suf"));
  EXPECT_EQ(recent.paths(),
            (Paths{"/a.suf", "/b.suf", "/d.suf", "/e.suf", "/f.suf", "/g.suf", "/h.suf"}));
}

}  // namespace
}  // namespace vemu::app
