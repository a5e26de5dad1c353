#include "batch/plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"

namespace vemu::cli {
namespace {

namespace fs = std::filesystem;
using app::testing::TempDir;
using app::testing::writeFile;

// Inputs named on the command line, and no list.
BatchInputs named(std::vector<std::string> paths) {
  BatchInputs inputs;
  inputs.named = std::move(paths);
  return inputs;
}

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
  ASSERT_TRUE(planBatch(named({in.string()}), out.string(), "", items, refusal)) << refusal;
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

// A file named on the command line or listed is what the walk would find
// in its folder: a dangling link says so, and a pipe is never opened (it
// would hold the run for good). A plain missing file is left for the load
// to report.
TEST(PlanBatch, NamedOrListedFilesAreLookedAtAsTheWalkLooks) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  ASSERT_EQ(::mkfifo(dir.file("pipe.suf").c_str(), 0666), 0);
  fs::create_symlink("missing.suf", dir.path() / "gone.suf");
  const std::vector<std::string> files = {"gone.suf", "pipe.suf", "absent.suf"};
  const std::vector<std::string> errors = {"the link leads to no file", "not a regular file", ""};
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed" : "named");
    BatchInputs inputs;
    for (const std::string& file : files) {
      (listed ? inputs.listed : inputs.named).push_back(file);
    }
    if (listed) inputs.base = dir.path().string();
    if (!listed) {
      for (std::string& file : inputs.named) file = dir.file(file);
    }
    std::vector<BatchItem> items;
    std::string refusal;
    ASSERT_TRUE(planBatch(inputs, out.string(), "", items, refusal)) << refusal;
    ASSERT_EQ(items.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(items[i].input, dir.file(files[i]));
      EXPECT_EQ(items[i].output, (out / files[i]).string());
      EXPECT_EQ(items[i].error, errors[i]) << files[i];
    }
  }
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
    BatchInputs inputs;
    std::string outDir;
    std::string report;
    std::string refusal;
  } cases[] = {
      {"no such folder", named({a}), dir.file("none"), "",
       "--out-dir: '" + dir.file("none") + "' is not an existing folder"},
      {"two files, one output", named({a, dir.file("other/a.suf")}), out, "",
       "'" + a + "' and '" + dir.file("other/a.suf") + "' would both be written to '" +
           (fs::path(out) / "a.suf").string() + "'; nothing converted"},
      {"report is an input", named({a}), out, a,
       "--report: '" + a + "' is the input file '" + a + "'"},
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
  EXPECT_TRUE(planBatch(named({a, dir.file("./a.suf")}), out, "", items, refusal)) << refusal;
  EXPECT_EQ(items.size(), 1u);
}

// A listed path keeps its folders under the output folder, so files of one
// name in different folders never meet; what has no place there is refused.
TEST(PlanBatch, ListedPathsKeepTheirTree) {
  TempDir dir;
  const std::string root = dir.file("root");
  for (const char* name : {"a/x.suf", "b/x.suf", "b/c/x.suf"}) {
    fs::create_directories((fs::path(root) / name).parent_path());
    writeFile(root + "/" + name, "obj suf a {\n}\n");
  }
  fs::create_directories(dir.file("root2"));
  fs::create_directory(dir.file("out"));
  const std::string out = dir.file("out");
  struct Case {
    const char* name;
    std::vector<std::string> listed;
    std::string base;
    std::vector<std::string> outputs;  // under out, in the plan's order; none when refused
    std::string refusal;
  };
  // clang-format off
  const Case cases[] = {
    // name                      listed                                 base   outputs                                refusal
    {"repeated names",           {"a/x.suf", "b/x.suf"},                root,  {"a/x.suf", "b/x.suf"},                ""},
    {"dots and slashes dropped", {"./a//x.suf", "b/./x.suf"},           root,  {"a/x.suf", "b/x.suf"},                ""},
    {"absolute, within --base",  {root + "/b/c/x.suf"},                 root,  {"b/c/x.suf"},                         ""},
    {"a folder, under its path", {"b/"},                                root,  {"b/c/x.suf", "b/x.suf"},              ""},
    {"the base itself",          {"."},                                 root,  {"a/x.suf", "b/c/x.suf", "b/x.suf"},   ""},
    {"one file, spelled twice",  {"a/x.suf", "./a/x.suf", root + "/a/x.suf"}, root, {"a/x.suf"},                  ""},
    {"absolute, no --base",      {root + "/a/x.suf"},                   "",    {},
     "listed path '" + root + "/a/x.suf' is absolute, but a listed file keeps its path under --out-dir: "
     "list relative paths, or give --base FOLDER to keep their paths relative to FOLDER; nothing converted"},
    {"goes up",                  {"a/x.suf", "../root/a/x.suf"},        root,  {},
     "listed path '../root/a/x.suf' has a '..' part, but a listed file keeps its path under --out-dir, "
     "where '..' would leave it; nothing converted"},
    {"up and back down",         {"a/../b/x.suf"},                      root,  {},  "listed path 'a/../b/x.suf' has a '..' part"},
    {"outside --base",           {dir.file("root2/x.suf")},             root,  {},
     "listed path '" + dir.file("root2/x.suf") + "' is not within --base '" + root + "'; nothing converted"},
    {"no such --base",           {"x.suf"},                             dir.file("none"), {},
     "--base: '" + dir.file("none") + "' is not an existing folder"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BatchItem> items;
    std::string refusal;
    BatchInputs inputs;
    inputs.listed = c.listed;
    inputs.base = c.base;
    const bool planned = planBatch(inputs, out, "", items, refusal);
    EXPECT_EQ(planned, c.refusal.empty());
    EXPECT_TRUE(refusal.starts_with(c.refusal)) << refusal;
    if (!planned) continue;
    std::vector<std::string> outputs;
    for (const BatchItem& item : items) {
      EXPECT_EQ(item.error, "");
      // Each is read where it lies, and kept at its path in the tree.
      const std::string output = fs::relative(item.output, out).string();
      EXPECT_TRUE(fs::equivalent(item.input, fs::path(root) / output)) << item.input;
      outputs.push_back(output);
    }
    EXPECT_EQ(outputs, c.outputs);
  }

  // A "-" in a list names a file, which the converter must not take for
  // standard input.
  std::vector<BatchItem> items;
  std::string refusal;
  BatchInputs dash;
  dash.listed = {"-"};
  ASSERT_TRUE(planBatch(dash, out, "", items, refusal)) << refusal;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].input, "./-");
  EXPECT_EQ(items[0].output, out + "/-");
}

}  // namespace
}  // namespace vemu::cli
