#include "batch/plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"

namespace vemu::cli {
namespace {

namespace fs = std::filesystem;
using app::testing::TempDir;
using app::testing::writeFile;

TEST(InputList, SplitsOnTheSeparatorAndSkipsEmptyEntries) {
  // clang-format off
  const struct { const char* name; std::string text; char separator; std::vector<std::string> inputs; } cases[] = {
    // name                   text                                  sep    inputs
    {"lines",                 "a.suf\n\nb c.suf\n",                 '\n',  {"a.suf", "b c.suf"}},
    {"no final break",        "a.suf\nb.suf",                       '\n',  {"a.suf", "b.suf"}},
    {"NUL keeps line breaks", std::string("a\nb.suf\0\0c.suf", 14), '\0',  {"a\nb.suf", "c.suf"}},
    {"CR is part of a name",  "a.suf\r\n",                          '\n',  {"a.suf\r"}},
    {"empty",                 "",                                   '\n',  {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    std::vector<std::string> inputs;
    ASSERT_TRUE(readInputList(in, c.separator, inputs));
    EXPECT_EQ(inputs, c.inputs);
  }
}

// What the walk cannot convert is an item with an error, in place of a file
// it would otherwise skip or hang on; the rest are paired with outputs at the
// same relative path.
TEST(PlanBatch, FolderWalkPairsOutputsAndMarksWhatItCannotRead) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  const fs::path out = dir.path() / "out";
  fs::create_directories(in / "sub");
  fs::create_directory(out);
  writeFile((in / "sub" / "a.suf").string(), "obj suf a {\n}\n");
  writeFile((in / "notes.txt").string(), "");
  ASSERT_EQ(::mkfifo((in / "pipe.suf").c_str(), 0666), 0);
  fs::create_symlink("missing.suf", in / "gone.SUF");
  std::vector<BatchItem> items;
  std::string refusal;
  ASSERT_TRUE(planBatch({in.string()}, out.string(), "", items, refusal)) << refusal;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].input, (in / "gone.SUF").string());
  EXPECT_EQ(items[0].error, "the link leads to no file");
  EXPECT_EQ(items[1].input, (in / "pipe.suf").string());
  EXPECT_EQ(items[1].output, (out / "pipe.suf").string());
  EXPECT_EQ(items[1].error, "not a regular file");
  EXPECT_EQ(items[2].input, (in / "sub" / "a.suf").string());
  EXPECT_EQ(items[2].output, (out / "sub" / "a.suf").string());
  EXPECT_EQ(items[2].error, "");
  EXPECT_EQ(items[2].bytes, 14u);
}

TEST(PlanBatch, RefusalsSayWhatWouldBeLost) {
  TempDir dir;
  const std::string a = dir.file("a.suf");
  writeFile(a, "obj suf a {\n}\n");
  fs::create_directory(dir.path() / "out");
  fs::create_directory(dir.path() / "other");
  writeFile(dir.file("other/a.suf"), "obj suf b {\n}\n");
  const std::string out = dir.file("out");
  const struct {
    const char* name;
    std::vector<std::string> inputs;
    std::string outDir;
    std::string report;
    std::string refusal;
  } cases[] = {
      {"no such folder",
       {a},
       dir.file("none"),
       "",
       "--out-dir: '" + dir.file("none") + "' is not an existing folder"},
      {"two files, one output",
       {a, dir.file("other/a.suf")},
       out,
       "",
       "'" + a + "' and '" + dir.file("other/a.suf") + "' would both be written to '" +
           (fs::path(out) / "a.suf").string() + "'; nothing converted"},
      {"report is an input", {a}, out, a, "--report: '" + a + "' is the input file '" + a + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BatchItem> items;
    std::string refusal;
    EXPECT_FALSE(planBatch(c.inputs, c.outDir, c.report, items, refusal));
    EXPECT_EQ(refusal, c.refusal);
  }
  // The same file named twice is planned once.
  std::vector<BatchItem> items;
  std::string refusal;
  EXPECT_TRUE(planBatch({a, dir.file("./a.suf")}, out, "", items, refusal)) << refusal;
  EXPECT_EQ(items.size(), 1u);
}

}  // namespace
}  // namespace vemu::cli
