// Converting archives: folder trees, worker processes, refusals, the input
// list, the report and the summary.

#include "batch/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "batch/text_escape.h"
#include "cli.h"
#include "cli_test_support.h"
#include "zark/parallel.h"

namespace vemu::cli {
namespace {

using app::testing::readFile;
using app::testing::TempDir;
using app::testing::writeFile;

namespace fs = std::filesystem;

using detail::csvField;
using testing::CliRun;
using testing::runInProcess;

// A valid shape of `quads` quads; the seed makes each file's numbers its own.
std::string shapeText(int quads, int seed) {
  std::string text = "obj suf s" + std::to_string(seed) + " {\natr a\n";
  for (int q = 0; q < quads; ++q) {
    text += "prim uvpoly (";
    for (int v = 0; v < 4; ++v) {
      text += ' ' + std::to_string(q) + ' ' + std::to_string(v + seed) + " 0 " +
              std::to_string(q % 7) + ' ' + std::to_string((q * 13 + v * 61 + seed) % 256);
    }
    text += " )\n";
  }
  return text + "}\n";
}

std::vector<std::string> filesUnder(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in = dir.path() / "in";
    fs::create_directories(in / "sub");
    fs::create_directories(in / "deep" / "er");
    int seed = 0;
    for (const char* name : {"a.suf", "B.SUF", "sub/with space.suf", "sub/new\nline.suf",
                             "sub/\xff\xfe.suf", "deep/er/x.suf"}) {
      good.push_back(name);
      writeFile((in / name).string(), shapeText(5 + 40 * seed, seed));
      ++seed;
    }
    bad = {"sub/broken.suf", "sub/empty.suf", "gone.suf"};
    writeFile((in / "sub/broken.suf").string(), "obj suf x {\natr a\nprim uvpoly ( 0 0 0 0 x )\n");
    writeFile((in / "sub/empty.suf").string(), "/* nothing */\n");
    writeFile((in / "notes.txt").string(), "not a shape");
    fs::create_directory_symlink("..", in / "sub" / "loop");
    fs::create_symlink("missing.suf", in / "gone.suf");
  }

  // What `convert -o` writes for each good file, one file at a time.
  std::map<std::string, std::string> FileByFile() {
    std::map<std::string, std::string> expected;
    const std::string output = dir.file("single.suf");
    for (const std::string& name : good) {
      const CliRun run = runInProcess({"convert", (in / name).string(), "-o", output});
      EXPECT_EQ(run.code, kExitOk) << run.err;
      expected[name] = readFile(output);
    }
    return expected;
  }

  TempDir dir;
  fs::path in;
  std::vector<std::string> good, bad;
};

TEST_F(ArchiveTest, TreeConvertsAsFileByFileWhateverTheJobs) {
  const std::map<std::string, std::string> expected = FileByFile();
  std::vector<std::string> expectedFiles = good;
  std::sort(expectedFiles.begin(), expectedFiles.end());
  // --sync changes only when the outputs reach the disk, not what they hold.
  for (const auto& [jobs, sync] : {std::pair{"1", false}, {"4", false}, {"2", true}}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs + (sync ? " --sync" : ""));
    const fs::path out = dir.path() / (std::string("out") + jobs);
    fs::create_directory(out);
    const std::string report = dir.file(std::string("report") + jobs + ".jsonl");
    std::vector<std::string> args{"convert", in.string(), "--out-dir", out.string(),
                                  "--jobs",  jobs,        "--report",  report};
    if (sync) args.emplace_back("--sync");
    const CliRun run = runInProcess(args);
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_EQ(run.out, "");
    for (const std::string& name : bad) {
      EXPECT_EQ(countOf(run.err, "vemu-cli: " + (in / name).string() + ": "), 1u) << run.err;
    }
    EXPECT_TRUE(run.err.ends_with("\nvemu-cli: 6 converted, 3 failed\n")) << run.err;
    // Only the converted files, at their relative paths: no temporary, no
    // output for a failure, nothing through the looping link.
    EXPECT_EQ(filesUnder(out), expectedFiles);
    for (const auto& [name, bytes] : expected) {
      SCOPED_TRACE(name);
      EXPECT_EQ(readFile((out / name).string()), bytes);
    }

    const std::string text = readFile(report);
    EXPECT_EQ(countOf(text, "\n"), good.size() + bad.size());
    for (const std::string& name : good) {
      SCOPED_TRACE(name);
      EXPECT_EQ(countOf(text, "{\"input\":" + detail::jsonString((in / name).string()) +
                                  ",\"output\":" + detail::jsonString((out / name).string()) +
                                  ",\"result\":\"converted\",\"message\":\"\",\"objects\":1,"),
                1u)
          << text;
    }
    EXPECT_EQ(countOf(text, "\"result\":\"failed\""), bad.size());
    EXPECT_EQ(
        countOf(text, "{\"input\":" + detail::jsonString((in / "sub/broken.suf").string()) +
                          ",\"output\":" + detail::jsonString((out / "sub/broken.suf").string()) +
                          ",\"result\":\"failed\",\"message\":\"line 3: 'x' is not a number\""),
        1u)
        << text;
  }
}

TEST_F(ArchiveTest, CsvReportQuotesNamesAndCountsTheShape) {
  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  const std::string report = dir.file("report.csv");
  const std::string input = (in / "sub/with space.suf").string();
  const std::string odd = (in / "sub/new\nline.suf").string();
  const CliRun run =
      runInProcess({"convert", input, odd, "--out-dir", out.string(), "--report", report, "-q"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string text = readFile(report);
  EXPECT_TRUE(
      text.starts_with("input,output,result,message,objects,primitives,vertices,seconds\r\n" +
                       input + "," + (out / "with space.suf").string() + ",converted,,1,85,340,"))
      << text;
  EXPECT_NE(text.find("\r\n\"" + odd + "\",\"" + (out / "new\nline.suf").string() +
                      "\",converted,,1,125,500,"),
            std::string::npos)
      << text;
}

TEST_F(ArchiveTest, RefusesAnythingThatWouldOverwriteAnInput) {
  const std::string a = (in / "a.suf").string();
  const std::string before = readFile(a);
  fs::create_symlink(a, dir.path() / "link.suf");
  fs::create_hard_link(a, dir.path() / "hard.suf");
  fs::create_directory(dir.path() / "other");
  writeFile((dir.path() / "other" / "x.suf").string(), shapeText(3, 9));
  const std::string outside = (dir.path() / "outside").string();
  fs::create_directory(outside);
  const std::string table = dir.file("table.csv");  // a shape file, named as a report could be
  writeFile(table, before);
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* mentions;
  } cases[] = {
      {"out-dir is the input folder", {"convert", in.string(), "--out-dir", in.string()}, "inside"},
      {"out-dir inside the input folder",
       {"convert", in.string(), "--out-dir", (in / "sub").string()},
       "inside"},
      {"out-dir inside, through a link",
       {"convert", in.string(), "--out-dir", (in / "sub" / "loop" / "deep").string()},
       "inside"},
      {"file into its own folder", {"convert", a, "--out-dir", in.string()}, "is the input file"},
      {"two inputs of one name",
       {"convert", (in / "deep/er/x.suf").string(), (dir.path() / "other/x.suf").string(),
        "--out-dir", outside},
       "would both be written"},
      {"report over an input",
       {"convert", in.string(), "--out-dir", outside, "--report", a},
       "--report"},
      {"report where an output goes, spelled otherwise",
       {"convert", table, "--out-dir", outside, "--report",
        (dir.path() / "other" / ".." / "outside" / "table.csv").string()},
       "is the output of"},
      {"-o is the input", {"convert", a, "-o", a}, "--in-place"},
      {"-o spelled otherwise",
       {"convert", a, "-o", (in / "sub" / ".." / "." / "a.suf").string()},
       ""},
      {"-o is a link to the input", {"convert", a, "-o", dir.file("link.suf")}, ""},
      {"-o is a hard link to the input", {"convert", a, "-o", dir.file("hard.suf")}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = runInProcess(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    EXPECT_EQ(readFile(a), before);
    EXPECT_TRUE(fs::is_empty(outside));
  }

  // Asked for, in place it converts, once per run.
  const std::string converted = FileByFile().at("a.suf");
  const CliRun run = runInProcess({"convert", a, "-o", dir.file("link.suf"), "--in-place"});
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(readFile(a), converted);
  EXPECT_NE(readFile(a), before);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.suf"));
}

// A listed file keeps its path (here relative to --base) under the output
// folder; one named on the command line goes there by its name.
TEST_F(ArchiveTest, FilesFromTakesLinesOrNulSeparatedNames) {
  const std::map<std::string, std::string> expected = FileByFile();
  const struct {
    const char* name;
    std::string list;
    std::vector<std::string> extra;
    std::vector<std::string> converted;  // under the output folder
  } cases[] = {
      {"lines, an empty one skipped",
       (in / "a.suf").string() + "\n\n" + "sub/with space.suf\n",
       {},
       {"a.suf", "sub/with space.suf"}},
      {"NUL separated, no final NUL",
       (in / "sub/new\nline.suf").string() + '\0' + (in / "sub/\xff\xfe.suf").string(),
       {"-0"},
       {"sub/new\nline.suf", "sub/\xff\xfe.suf"}},
      {"an empty list: nothing to do", "", {}, {}},
      {"a folder in the list, and an INPUT beside it",
       "deep\n",
       {(in / "B.SUF").string()},
       {"B.SUF", "deep/er/x.suf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir.path() / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    writeFile(dir.file("list"), c.list);
    std::vector<std::string> args{"convert",    "--files-from", dir.file("list"), "--out-dir",
                                  out.string(), "--base",       in.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliRun run = runInProcess(args);
    ASSERT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(filesUnder(out), c.converted);
  }
  EXPECT_EQ(readFile((dir.path() / "out/deep/er/x.suf").string()), expected.at("deep/er/x.suf"));

  // An absolute path without --base has no place under the output folder:
  // the whole run is refused before anything is written.
  const fs::path out = dir.path() / "out";
  fs::remove_all(out);
  fs::create_directory(out);
  writeFile(dir.file("list"), "a.suf\n" + (in / "B.SUF").string() + "\n");
  CliRun run = runInProcess({"convert", (in / "a.suf").string(), "--files-from", dir.file("list"),
                             "--out-dir", out.string()});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_TRUE(
      run.err.starts_with("vemu-cli: listed path '" + (in / "B.SUF").string() + "' is absolute"))
      << run.err;
  EXPECT_TRUE(fs::is_empty(out));

  run = runInProcess({"convert", "--files-from", dir.file("none"), "--out-dir", in.string()});
  EXPECT_EQ(run.code, kExitUsage);
  EXPECT_NE(run.err.find(dir.file("none") + "': No such file or directory"), std::string::npos)
      << run.err;
}

TEST_F(ArchiveTest, UnreadableFolderIsReportedAndTheRestConverts) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  fs::permissions(in / "deep", fs::perms::none);
  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  const CliRun run = runInProcess({"convert", in.string(), "--out-dir", out.string()});
  fs::permissions(in / "deep", fs::perms::owner_all);
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_NE(run.err.find("vemu-cli: " + (in / "deep").string() + ": cannot read the folder"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(run.err.ends_with("\nvemu-cli: 5 converted, 4 failed\n")) << run.err;
}

// A file that fails (here its V range is beyond what the sphere can take)
// is never put in place, and the files around it are, whatever the jobs: what
// the run reports, -v lines included, is what is on disk.
TEST_F(ArchiveTest, FailedFileIsNeverPutInPlaceWhateverTheJobs) {
  const fs::path mixed = dir.path() / "mixed";
  fs::create_directory(mixed);
  const std::string huge =
      "obj suf h {\natr a\nprim uvpoly ( 0 0 0 0 -1.5e308 1 0 0 0 1.5e308 )\n}\n";
  writeFile((mixed / "b-huge.suf").string(), huge);
  for (const char* name : {"a.suf", "c.suf", "d.suf"}) {
    writeFile((mixed / name).string(), shapeText(3, name[0]));
  }
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const fs::path out = dir.path() / (std::string("out") + jobs);
    fs::create_directory(out);
    const std::string report = dir.file(std::string("report") + jobs + ".csv");
    const CliRun run = runInProcess({"convert", mixed.string(), "--out-dir", out.string(), "-v",
                                     "--jobs", jobs, "--report", report});
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_NE(run.err.find("vemu-cli: " + (mixed / "b-huge.suf").string() + ": "),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(run.err.ends_with("\nvemu-cli: 3 converted, 1 failed\n")) << run.err;
    EXPECT_EQ(filesUnder(out), (std::vector<std::string>{"a.suf", "c.suf", "d.suf"}));
    const std::string text = readFile(report);
    EXPECT_NE(text.find((mixed / "b-huge.suf").string() + "," + (out / "b-huge.suf").string() +
                        ",failed,"),
              std::string::npos)
        << text;
    EXPECT_EQ(countOf(text, ",converted,"), 3u) << text;
  }
}

// --missing-attr: a file that lacks a name given with --attr fails, is left
// out, or is written as --passes 0 writes it; only a failure fails the run.
TEST(MissingAttributes, FailSkipOrCopyTheFilesThatLackAName) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  fs::create_directory(in);
  writeFile((in / "both.suf").string(),
            "obj suf s {\natr ocean\nprim uvpoly ( 0 0 0 0 10 1 0 0 0 200 )\natr land\n"
            "prim uvpoly ( 0 1 0 0 30 )\n}\n");
  writeFile((in / "ocean.suf").string(),
            "obj suf s {\natr ocean\nprim uvpoly ( 0 0 0 0 5 1 0 0 0 99 )\n}\n");
  writeFile((in / "rock.suf").string(), "obj suf s {\natr rock\nprim uvpoly ( 0 0 0 0 7 )\n}\n");
  // What --passes 0 writes of the file that has one of the names.
  const std::string kept = dir.file("kept.suf");
  ASSERT_EQ(
      runInProcess({"convert", (in / "ocean.suf").string(), "-o", kept, "--passes", "0"}).code,
      kExitOk);
  struct Case {
    const char* mode;
    int code;
    const char* summary;
    const char* result;  // of the two files that lack a name
    const char* ocean;   // the message for ocean.suf, which lacks 'land'
    const char* rock;    // and for rock.suf, which lacks both
    std::vector<std::string> written;
  };
  // clang-format off
  const Case cases[] = {
    {"fail", kExitFailure, "1 converted, 2 failed",            "failed",
     "no attribute named 'land'; the file has: 'ocean'; nothing written",
     "no attributes named 'land', 'ocean'; the file has: 'rock'; nothing written",  {"both.suf"}},
    {"skip", kExitOk,      "1 converted, 2 skipped, 0 failed", "skipped",
     "no attribute named 'land'; skipped",
     "no attributes named 'land', 'ocean'; skipped",                                {"both.suf"}},
    {"copy", kExitOk,      "1 converted, 2 copied, 0 failed",  "copied",
     "no attribute named 'land'; copied unconverted",
     "no attributes named 'land', 'ocean'; copied unconverted",                     {"both.suf", "ocean.suf", "rock.suf"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string(c.mode) + ", --jobs " + jobs);
      const fs::path out = dir.path() / "out";
      fs::remove_all(out);
      fs::create_directory(out);
      const std::string report = dir.file("report.csv");
      const CliRun run = runInProcess({"convert", in.string(), "--out-dir", out.string(), "--attr",
                                       "ocean", "--attr", "land", "--missing-attr", c.mode,
                                       "--jobs", jobs, "--report", report});
      EXPECT_EQ(run.code, c.code);
      EXPECT_TRUE(run.err.ends_with(std::string("vemu-cli: ") + c.summary + "\n")) << run.err;
      // Only failures speak without -v.
      EXPECT_EQ(countOf(run.err, "\n"), c.code == kExitOk ? 1u : 3u) << run.err;
      EXPECT_EQ(filesUnder(out), c.written);
      const std::string text = readFile(report);
      for (const auto& [name, message] : {std::pair{"ocean.suf", c.ocean}, {"rock.suf", c.rock}}) {
        EXPECT_NE(text.find((in / name).string() + "," + (out / name).string() + "," + c.result +
                            "," + csvField(message) + ","),
                  std::string::npos)
            << text;
      }
      EXPECT_NE(text.find("both.suf,converted,,1,2,3,"), std::string::npos) << text;
      if (std::string(c.mode) == "copy") {
        EXPECT_EQ(readFile((out / "ocean.suf").string()), readFile(kept));
      }
    }
  }

  // -v tells of each file; the summary and the messages follow the language.
  const fs::path out = dir.path() / "out";
  fs::remove_all(out);
  fs::create_directory(out);
  const std::string rock = (in / "rock.suf").string();
  const std::string jsonReport = dir.file("report.jsonl");
  CliRun run = runInProcess({"convert", rock, "--out-dir", out.string(), "--attr", "ocean",
                             "--missing-attr", "skip", "-v", "--report", jsonReport});
  EXPECT_EQ(run.err, "vemu-cli: " + rock +
                         ": no attribute named 'ocean'; skipped\n"
                         "vemu-cli: 0 converted, 1 skipped, 0 failed\n");
  EXPECT_NE(readFile(jsonReport)
                .find(",\"result\":\"skipped\",\"message\":\"no attribute named 'ocean'; "
                      "skipped\",\"objects\":1,\"primitives\":1,\"vertices\":1,"),
            std::string::npos)
      << readFile(jsonReport);
  run = runInProcess({"--lang", "ja", "convert", rock, "--out-dir", out.string(), "--attr", "ocean",
                      "--missing-attr", "copy", "-v"});
  EXPECT_EQ(run.err, "vemu-cli: " + rock +
                         ": 属性「ocean」はありません。変換せずにコピーしました。\n"
                         "vemu-cli: 変換 0 件、変換せずにコピー 1 件、失敗 0 件\n");
  // A batch option only.
  EXPECT_EQ(runInProcess({"convert", rock, "-o", dir.file("x.suf"), "--missing-attr", "skip"}).code,
            kExitUsage);
}

// The engine alone, with a converter that writes a marker.
class EngineTest : public ::testing::Test {
 protected:
  std::vector<BatchItem> Items(int count) {
    std::vector<BatchItem> items;
    for (int i = 0; i < count; ++i) {
      items.push_back({"in" + std::to_string(i), dir.file("out/" + std::to_string(i)), "", 0});
    }
    return items;
  }
  static FileResult Marker(const std::string& input, const std::string& output, std::size_t) {
    writeFile(output, input);
    return {};
  }
  TempDir dir;
};

// Each worker is handed its share of the cores before its first file, and
// its files see that share; converting in the caller's process, or in one
// worker alone, the files have every core (no share).
TEST_F(EngineTest, EachWorkerIsGivenItsShareOfTheCores) {
  vemu::detail::setUsableCoresForTesting(5);
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(jobs);
    unsigned share = 0;
    const ConvertFileFunction convert = [&share](const std::string&, const std::string&,
                                                 std::size_t) {
      FileResult result;
      result.summary = "share " + std::to_string(share);
      return result;
    };
    BatchSettings settings;
    settings.jobs = jobs;
    settings.startWorker = [&share](unsigned coresShare) { share = coresShare; };
    std::ostringstream err;
    EXPECT_EQ(runBatch(Items(4), convert, settings, err), kExitOk);
    const std::string expected = jobs == 1 ? "share 0" : "share 2";  // 5 cores, 2 workers
    EXPECT_EQ(countOf(err.str(), ": " + expected + "\n"), 4u) << err.str();
    EXPECT_EQ(share, 0u);  // set in the workers only
  }
  vemu::detail::setUsableCoresForTesting(0);
}

TEST_F(EngineTest, AWorkerThatDiesFailsItsFileOnly) {
  const std::vector<BatchItem> items = Items(6);
  const ConvertFileFunction convert = [](const std::string& input, const std::string& output,
                                         std::size_t index) {
    if (input == "in2") return failedResult(kExitFailure, "", "nope");
    if (input == "in3") std::raise(SIGKILL);
    return Marker(input, output, index);
  };
  BatchSettings settings;
  settings.jobs = 3;
  std::ostringstream err;
  EXPECT_EQ(runBatch(items, convert, settings, err), kExitFailure);
  EXPECT_NE(err.str().find("vemu-cli: in2: nope\n"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("vemu-cli: in3: the process converting it stopped (Killed)\n"),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(err.str().ends_with("\nvemu-cli: 4 converted, 2 failed\n")) << err.str();
  for (const std::size_t i : {0u, 1u, 4u, 5u}) EXPECT_EQ(readFile(items[i].output), items[i].input);
}

// Each file lost with its worker says how that worker ended, however many
// others died before or after it.
TEST_F(EngineTest, EachLostFileNamesItsOwnWorkersEnd) {
  const std::vector<BatchItem> items = Items(12);
  const ConvertFileFunction convert = [](const std::string& input, const std::string& output,
                                         std::size_t index) {
    if (input == "in3") std::raise(SIGKILL);
    if (input == "in8") ::_exit(7);
    return Marker(input, output, index);
  };
  BatchSettings settings;
  settings.jobs = 3;
  std::ostringstream err;
  EXPECT_EQ(runBatch(items, convert, settings, err), kExitFailure);
  EXPECT_NE(err.str().find("vemu-cli: in3: the process converting it stopped (Killed)\n"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("vemu-cli: in8: the process converting it stopped (exit status 7)\n"),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(err.str().ends_with("\nvemu-cli: 10 converted, 2 failed\n")) << err.str();
}

TEST_F(EngineTest, InterruptStartsNoNewFileAndListsTheRest) {
  const std::vector<BatchItem> items = Items(5);
  const ConvertFileFunction convert = [](const std::string& input, const std::string& output,
                                         std::size_t index) {
    if (input == "in1") std::raise(SIGINT);  // as Ctrl-C while this file converts
    return Marker(input, output, index);
  };
  BatchSettings settings;
  std::ostringstream err, report;
  settings.reportFormat = ReportFormat::kCsv;
  settings.report = &report;
  settings.reportColumns = {"objects", "primitives", "vertices"};
  EXPECT_EQ(runBatch(items, convert, settings, err), kExitInterrupted);
  EXPECT_EQ(err.str(), "vemu-cli: 2 converted, 0 failed, 3 not started (interrupted)\n");
  EXPECT_EQ(filesUnder(dir.path() / "out"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(countOf(report.str(), ",failed,not converted: interrupted,0,0,0,0.000\r\n"), 3u)
      << report.str();
}

// Outputs left pending as "<output>.part" until the commit renames them; an
// output whose name ends in "bad" fails at the commit. Each worker process
// keeps its own list, as each keeps its own group of saves.
std::map<std::size_t, std::string> partsWaiting;  // by the item's index

FileResult writePart(const std::string& input, const std::string& output, std::size_t index) {
  writeFile(output + ".part", input);
  partsWaiting.emplace(index, output);
  FileResult result;
  result.pending = true;
  result.subject = output;
  return result;
}

CommitJob commitParts() {
  return [parts = std::exchange(partsWaiting, {})] {
    std::vector<CommittedFile> committed;
    for (const auto& [index, output] : parts) {
      const bool bad = output.ends_with("bad");
      if (bad) {
        fs::remove(output + ".part");
      } else {
        fs::rename(output + ".part", output);
      }
      committed.push_back({index, !bad, bad ? "cannot rename" : ""});
    }
    return committed;
  };
}

// Outputs left as parts and committed in groups, with a CSV report.
BatchSettings groupedSettings(unsigned jobs, std::ostream& report) {
  BatchSettings settings;
  settings.jobs = jobs;
  settings.commit = commitParts;
  settings.reportFormat = ReportFormat::kCsv;
  settings.report = &report;
  settings.reportColumns = {"objects", "primitives", "vertices"};
  return settings;
}

TEST_F(EngineTest, PendingOutputsCountOnlyOnceCommitted) {
  std::vector<BatchItem> items = Items(40);
  items[7].output = dir.file("out/7bad");
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(dir.path() / "out");
    std::ostringstream err, report;
    const BatchSettings settings = groupedSettings(jobs, report);
    EXPECT_EQ(runBatch(items, writePart, settings, err), kExitFailure);
    EXPECT_EQ(err.str(), "vemu-cli: " + items[7].output +
                             ": cannot rename\nvemu-cli: 39 converted, 1 failed\n");
    EXPECT_EQ(countOf(report.str(), ",converted,"), 39u);
    EXPECT_EQ(countOf(report.str(), ",failed,cannot rename,"), 1u);
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
      if (i != 7) expected.push_back(std::to_string(i));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesUnder(dir.path() / "out"), expected);
  }
}

// A worker killed with files converted but not yet committed: each of them
// and the one under way fail with the reason; the rest of the run converts.
TEST_F(EngineTest, AWorkerThatDiesFailsTheFilesItHadNotCommitted) {
  const std::vector<BatchItem> items = Items(12);
  const ConvertFileFunction convert = [](const std::string& input, const std::string& output,
                                         std::size_t index) {
    if (input == "in6") std::raise(SIGKILL);
    return writePart(input, output, index);
  };
  std::ostringstream err, report;
  const BatchSettings settings = groupedSettings(2, report);
  EXPECT_EQ(runBatch(items, convert, settings, err), kExitFailure);
  const std::size_t lost =
      countOf(report.str(), ",failed,the process converting it stopped (Killed),");
  EXPECT_GE(lost, 1u);
  EXPECT_EQ(countOf(err.str(), ": the process converting it stopped (Killed)\n"), lost);
  EXPECT_NE(err.str().find("vemu-cli: in6: the process converting it stopped (Killed)\n"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(countOf(report.str(), ",converted,") + lost, items.size()) << report.str();
  for (const BatchItem& item : items) {
    if (report.str().find(item.input + "," + item.output + ",converted,") != std::string::npos) {
      EXPECT_EQ(readFile(item.output), item.input);
    }
  }
}

TEST_F(EngineTest, InterruptCommitsTheFilesDoneAndLeavesNoPart) {
  const std::vector<BatchItem> items = Items(30);
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(dir.path() / "out");
    // The files after in3 (taken after it, in the order of work) wait in
    // their workers until the parent has seen the stop: the other workers
    // go on without waiting for the parent, and the stop reaches them
    // mid-run, however the scheduler runs them.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const ConvertFileFunction convert = [jobs, &go](const std::string& input,
                                                    const std::string& output, std::size_t index) {
      // As Ctrl-C while this file converts; a worker ignores SIGINT, so it
      // goes to the parent as the terminal would send it.
      if (input == "in3") ::kill(jobs > 1 ? ::getppid() : ::getpid(), SIGINT);
      if (jobs > 1 && index > 3) {
        char byte = 0;
        while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
      }
      return writePart(input, output, index);
    };
    std::ostringstream err, report;
    BatchSettings settings = groupedSettings(jobs, report);
    // One byte for every file that may wait.
    settings.onStop = [&go, &items] {
      const std::string bytes(items.size(), 'g');
      EXPECT_EQ(::write(go[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    EXPECT_EQ(runBatch(items, convert, settings, err), kExitInterrupted);
    // Every file reported converted is in place and whole; nothing else and
    // no part is left.
    const std::vector<std::string> files = filesUnder(dir.path() / "out");
    EXPECT_EQ(countOf(report.str(), ",converted,"), files.size());
    EXPECT_GE(files.size(), 4u);
    EXPECT_LT(files.size(), items.size());
    for (const std::string& name : files) {
      SCOPED_TRACE(name);
      EXPECT_EQ(readFile((dir.path() / "out" / name).string()), "in" + name);
    }
    EXPECT_EQ(countOf(report.str(), ",failed,not converted: interrupted,"),
              items.size() - files.size());
    if (jobs == 1) {
      EXPECT_EQ(err.str(), "vemu-cli: 4 converted, 0 failed, 26 not started (interrupted)\n");
    }
    ::close(go[0]);
    ::close(go[1]);
  }
}

// What a SIGINT handler installed by the program itself counted.
std::atomic<int> ownHandlerCalls{0};
extern "C" void countOwnSignal(int) { ++ownHandlerCalls; }

// Driven from within a program (the window): the run installs no signal
// handler of its own, tells where it stands through its callbacks, and a
// stop asked through BatchStop acts as the first Ctrl-C: the files under
// way are finished and committed whole, none starts after, the rest are
// listed as interrupted.
TEST_F(EngineTest, InProcessStopActsAsInterruptWithoutSignalHandlers) {
  const std::vector<BatchItem> items = Items(30);
  struct sigaction own {
  }, before{};
  own.sa_handler = countOwnSignal;
  sigemptyset(&own.sa_mask);
  ASSERT_EQ(::sigaction(SIGINT, &own, &before), 0);
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(dir.path() / "out");
    // As in the interrupt's test: the files after in3 wait in their workers
    // until the parent has seen the stop.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // A worker's word to the parent that in3 has started.
    int reached[2];
    ASSERT_EQ(::pipe2(reached, O_NONBLOCK), 0);
    const auto stop = std::make_shared<BatchStop>();
    const ConvertFileFunction convert = [jobs, &go, &reached, &stop](const std::string& input,
                                                                     const std::string& output,
                                                                     std::size_t index) {
      if (input == "in3") {
        if (jobs == 1) stop->request();
        EXPECT_EQ(::write(reached[1], "r", 1), 1);
      }
      if (jobs > 1 && index > 3) {
        char byte = 0;
        while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
      }
      return writePart(input, output, index);
    };
    std::ostringstream err, report;
    BatchSettings settings = groupedSettings(jobs, report);
    settings.control.catchSignals = false;
    settings.control.stop = stop;
    std::vector<BatchProgress> seen;
    bool ownHandlerKept = true;
    settings.control.onProgress = [&](const BatchProgress& progress) {
      seen.push_back(progress);
      struct sigaction now {};
      ::sigaction(SIGINT, nullptr, &now);
      ownHandlerKept = ownHandlerKept && now.sa_handler == countOwnSignal;
      // With workers, the stop comes from the parent, once in3 has started.
      char byte = 0;
      if (::read(reached[0], &byte, 1) == 1) stop->request();
    };
    std::optional<BatchCounts> counts;
    settings.control.onFinished = [&counts](const BatchCounts& c) { counts = c; };
    settings.onStop = [&go, &items] {
      const std::string bytes(items.size(), 'g');
      EXPECT_EQ(::write(go[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    EXPECT_EQ(runBatch(items, convert, settings, err), kExitInterrupted);
    EXPECT_TRUE(ownHandlerKept);
    const std::vector<std::string> files = filesUnder(dir.path() / "out");
    EXPECT_GE(files.size(), 4u);
    EXPECT_LT(files.size(), items.size());
    for (const std::string& name : files) {
      EXPECT_EQ(readFile((dir.path() / "out" / name).string()), "in" + name) << name;
    }
    EXPECT_EQ(countOf(report.str(), ",converted,"), files.size());
    EXPECT_EQ(countOf(report.str(), ",failed,not converted: interrupted,"),
              items.size() - files.size());
    // The callbacks: each file counted once, in order; the counts at the end
    // are the summary's.
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].done, seen[i - 1].done);
    EXPECT_EQ(seen.front().total, items.size());
    EXPECT_EQ(seen.back().done, files.size());
    EXPECT_EQ(seen.back().failed, 0u);
    ASSERT_TRUE(counts.has_value());
    EXPECT_TRUE(counts->interrupted);
    EXPECT_EQ(counts->converted, files.size());
    EXPECT_EQ(counts->notStarted, items.size() - files.size());
    EXPECT_TRUE(err.str().ends_with(
        "vemu-cli: " + batchSummaryText(*counts, app::Language::kEnglish) + "\n"))
        << err.str();
    if (jobs == 1) {
      EXPECT_EQ(err.str(), "vemu-cli: 4 converted, 0 failed, 26 not started (interrupted)\n");
    }
    for (const int fd : {go[0], go[1], reached[0], reached[1]}) ::close(fd);
  }
  EXPECT_EQ(ownHandlerCalls.load(), 0);
  ::sigaction(SIGINT, &before, nullptr);
}

TEST_F(EngineTest, ProgressOnlyWhenAskedAndQuietMeansQuiet) {
  const std::vector<BatchItem> items = Items(3);
  const ConvertFileFunction convert = Marker;
  const struct {
    const char* name;
    bool showProgress;
    bool quiet;
    const char* starts;  // how err starts
    const char* ends;    // and ends
  } cases[] = {
      {"plain", false, false, "vemu-cli: 3 converted", "vemu-cli: 3 converted, 0 failed\n"},
      {"progress", true, false, "\rvemu-cli: 0/3 files, 0 failed, 0:00 elapsed\x1b[K",
       "\r\x1b[Kvemu-cli: 3 converted, 0 failed\n"},
      {"quiet", false, true, "", ""},
      {"quiet wins over progress", true, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchSettings settings;
    settings.showProgress = c.showProgress;
    settings.quiet = c.quiet;
    std::ostringstream err;
    EXPECT_EQ(runBatch(items, convert, settings, err), kExitOk);
    EXPECT_TRUE(err.str().starts_with(c.starts)) << err.str();
    EXPECT_TRUE(err.str().ends_with(c.ends)) << err.str();
    if (!c.showProgress) {
      EXPECT_EQ(err.str().find('\r'), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vemu::cli
