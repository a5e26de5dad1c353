// A batch writes only inside its output folder, whatever links stand there
// or are made there while it runs, and its report is whole or absent.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "batch/batch.h"
#include "cli.h"
#include "cli_test_support.h"
#include "convert_batch.h"
#include "core/messages.h"
#include "zark/shape_save.h"

namespace vemu::cli {
namespace {

using app::testing::readFile;
using app::testing::TempDir;
using app::testing::writeFile;
using testing::CliRun;
using testing::runInProcess;

namespace fs = std::filesystem;

const char* const kShape = "obj suf s {\natr a\nprim uvpoly ( 0 0 0 0 0 1 0 0 1 2 )\n}\n";

// Every name under `root`, links as they are, relative to it.
std::set<std::string> namesUnder(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    names.insert(entry.path().lexically_relative(root).string());
  }
  return names;
}

class OutputFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in = dir.path() / "in";
    out = dir.path() / "out";
    elsewhere = dir.path() / "elsewhere";
    for (const fs::path& folder : {in / "sub", out, elsewhere / "folder"}) {
      fs::create_directories(folder);
    }
    for (const char* name : {"a.suf", "c.suf", "sub/b.suf"})
      writeFile((in / name).string(), kShape);
    writeFile((elsewhere / "precious.suf").string(), "precious");
  }

  // Nothing outside the output folder changed: the inputs and the files
  // elsewhere are as they were, and the folder elsewhere is empty.
  void expectNothingWrittenOutside() const {
    for (const char* name : {"a.suf", "c.suf", "sub/b.suf"}) {
      EXPECT_EQ(readFile((in / name).string()), kShape) << name;
    }
    EXPECT_EQ(readFile((elsewhere / "precious.suf").string()), "precious");
    EXPECT_TRUE(fs::is_empty(elsewhere / "folder"));
  }

  static std::string linkFailure(const fs::path& output) {
    return "vemu-cli: " + output.string() +
           ": cannot write the file: it is a symbolic link, left as it is; nothing was written "
           "through it\n";
  }
  static std::string folderLinkFailure(const fs::path& output, const fs::path& link) {
    return "vemu-cli: " + output.string() + ": cannot write the file: '" + link.string() +
           "' is a symbolic link, left as it is; nothing was written through it\n";
  }

  TempDir dir;
  fs::path in, out, elsewhere;
};

TEST_F(OutputFolderTest, LinksAlreadyThereAreLeftAndNotWrittenThrough) {
  fs::create_symlink(elsewhere / "precious.suf", out / "a.suf");
  fs::create_directory_symlink(elsewhere / "folder", out / "sub");
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    const CliRun run =
        runInProcess({"convert", in.string(), "--out-dir", out.string(), "--jobs", jobs});
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_NE(run.err.find(linkFailure(out / "a.suf")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(folderLinkFailure(out / "sub" / "b.suf", out / "sub")),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("vemu-cli: 1 converted, 2 failed\n"), std::string::npos) << run.err;
    expectNothingWrittenOutside();
    EXPECT_EQ(namesUnder(out), (std::set<std::string>{"a.suf", "c.suf", "sub"}));
    EXPECT_TRUE(fs::is_symlink(out / "a.suf"));
    EXPECT_TRUE(fs::is_symlink(out / "sub"));
  }
}

// Links made while the run is busy, after its plan looked at the output
// folder: one where a file is about to be written, one where a written file
// waits for its commit, and one in place of a folder the run just made. The
// converter is the test's, so the links come at exactly those moments.
TEST_F(OutputFolderTest, LinksMadeDuringTheRunAreLeftAndNotWrittenThrough) {
  writeFile((in / "d.suf").string(), kShape);
  const GroupedConvertFunction convert = [&](const std::string& input, const std::string& output,
                                             SaveGroup& group, std::size_t tag) {
    const std::string name = fs::path(input).lexically_relative(in).string();
    if (name == "a.suf") fs::create_symlink(in / "a.suf", output);
    if (name == "sub/b.suf") {
      fs::remove(out / "sub");
      fs::create_directory_symlink(elsewhere / "folder", out / "sub");
    }
    SaveFailure why;
    if (!group.add(tag, output, nullptr, why)) {
      return failedResult(kExitFailure, output,
                          app::saveFailureTextForCli(why, app::Language::kEnglish));
    }
    if (name == "c.suf") fs::create_symlink(in / "c.suf", output);
    return FileResult{};
  };
  ConvertBatchRequest request;
  request.inputs = {in.string()};
  request.outDir = out.string();
  request.jobs = 1;
  std::ostringstream err;
  EXPECT_EQ(runConvertBatch(request, convert, err), kExitFailure);
  for (const char* name : {"a.suf", "c.suf"}) {
    EXPECT_NE(err.str().find(linkFailure(out / name)), std::string::npos) << err.str();
  }
  EXPECT_NE(err.str().find(folderLinkFailure(out / "sub" / "b.suf", out / "sub")),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("vemu-cli: 1 converted, 3 failed\n"), std::string::npos) << err.str();
  expectNothingWrittenOutside();
  EXPECT_EQ(namesUnder(out), (std::set<std::string>{"a.suf", "c.suf", "d.suf", "sub"}));
  for (const char* link : {"a.suf", "c.suf", "sub"}) EXPECT_TRUE(fs::is_symlink(out / link));
}

// A report that cannot be written whole (the disk fills up under it) is not
// written at all: the report of an earlier run stays as it was.
TEST_F(OutputFolderTest, ReportCutShortLeavesTheOldReport) {
  const fs::path report = dir.path() / "report.csv";
  writeFile(report.string(), "the old report\n");
  // Each output is smaller than this; the report, four records, is not.
  vemu::detail::setWriteFailureAfterBytes(200);
  const CliRun run = runInProcess(
      {"convert", in.string(), "--out-dir", out.string(), "--jobs", "1", "--report", report});
  vemu::detail::setWriteFailureAfterBytes(vemu::detail::kNoWriteFailure);
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_EQ(run.err, "vemu-cli: 3 converted, 0 failed\nvemu-cli: " + report.string() +
                         ": cannot write the report\n");
  EXPECT_EQ(readFile(report.string()), "the old report\n");
  EXPECT_EQ(namesUnder(out), (std::set<std::string>{"a.suf", "c.suf", "sub", "sub/b.suf"}));
  for (const std::string& name : namesUnder(dir.path())) {
    EXPECT_FALSE(fs::path(name).filename().string().starts_with(".")) << name;
  }

  // A report that cannot be made at all is found before anything converts.
  const fs::path nowhere = dir.path() / "missing" / "report.csv";
  const CliRun refused =
      runInProcess({"convert", in.string(), "--out-dir", out.string(), "--report", nowhere});
  EXPECT_EQ(refused.code, kExitUsage);
  EXPECT_TRUE(refused.err.starts_with("vemu-cli: --report: '" + nowhere.string() +
                                      "': cannot write the file: the folder '" +
                                      nowhere.parent_path().string() + "' does not exist\n"))
      << refused.err;

  // Written whole, it replaces the old one.
  const CliRun again = runInProcess(
      {"convert", in.string(), "--out-dir", out.string(), "--jobs", "1", "--report", report});
  EXPECT_EQ(again.code, kExitOk) << again.err;
  EXPECT_TRUE(readFile(report.string()).starts_with("input,output,result,"));
}

}  // namespace
}  // namespace vemu::cli
