// The executable's language as a user's environment chooses it, on a
// machine where none of these locales is installed: the variables alone
// decide, and --lang overrides them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "cli_test_support.h"

namespace {

using vemu::app::testing::readFile;
using vemu::app::testing::TempDir;
using vemu::app::testing::writeFile;

using vemu::cli::testing::quoted;

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// Runs vemu-cli (or the copy of it at `program`) with exactly the variables
// in `environment` ("A=1 B=2"), nothing inherited.
ToolRun runWithEnvironment(const TempDir& dir, const std::string& environment,
                           const std::string& arguments,
                           const std::string& program = VEMU_CLI_EXE) {
  const std::string outPath = dir.file("stdout.txt");
  const std::string errPath = dir.file("stderr.txt");
  const std::string command = "env -i " + environment + " " + quoted(program) + " " + arguments +
                              " >" + quoted(outPath) + " 2>" + quoted(errPath);
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath), readFile(errPath)};
}

enum class Expect { kEnglish, kJapanese };

struct EnvironmentCase {
  const char* name;
  const char* environment;
  const char* langBefore;  // placed before the command
  const char* langAfter;   // placed after it
  Expect expect;
};

// clang-format off
const EnvironmentCase kEnvironments[] = {
  // name                         variables                               before          after           language
  {"LANG en_US.UTF-8",            "LANG=en_US.UTF-8",                     "",             "",             Expect::kEnglish},
  {"LANG ja_JP.UTF-8",            "LANG=ja_JP.UTF-8",                     "",             "",             Expect::kJapanese},
  {"LANG C",                      "LANG=C",                               "",             "",             Expect::kEnglish},
  {"nothing set",                 "",                                     "",             "",             Expect::kEnglish},
  {"LANGUAGE ja over LANG en",    "LANGUAGE=ja LANG=en_US.UTF-8",         "",             "",             Expect::kJapanese},
  {"LC_ALL ja_JP.eucJP",          "LC_ALL=ja_JP.eucJP LANG=en_US.UTF-8",  "",             "",             Expect::kJapanese},
  {"--lang en over LANG ja",      "LANG=ja_JP.UTF-8",                     "--lang en",    "",             Expect::kEnglish},
  {"--lang ja over LANG en",      "LANG=en_US.UTF-8",                     "",             "--lang=ja",    Expect::kJapanese},
  {"--lang ja with nothing set",  "",                                     "--lang ja",    "",             Expect::kJapanese},
};
// clang-format on

TEST(VemuCliLanguage, FileErrorsFollowTheEnvironmentAndLang) {
  TempDir dir;
  const std::string missing = dir.file("missing.suf");
  const std::string sjis = dir.file("sjis.suf");
  const std::string good = dir.file("good.suf");
  const std::string folder = dir.file("no-such-folder");
  const std::string output = folder + "/out.suf";
  // テス in Shift-JIS where a number belongs.
  writeFile(sjis, "obj suf x {\natr a\nprim poly ( 1 2 \x83\x65\x83\x58 )\n}\n");
  writeFile(good, "obj suf g {\natr a\nprim uvpoly ( 0 0 0 0 0  1 1 1 0 255 )\n}\n");

  struct FileError {
    std::string arguments;
    std::string english;
    std::string japanese;
  };
  const std::vector<FileError> errors = {
      {"info " + quoted(missing), "vemu-cli: " + missing + ": file not found\n",
       "vemu-cli: " + missing + ": ﾌｧｲﾙが見つかりません\n"},
      {"convert " + quoted(sjis) + " -o " + quoted(dir.file("x.suf")),
       "vemu-cli: " + sjis + ": line 3: 'テス' is not a number\n",
       "vemu-cli: " + sjis + ": 3行目: 'テス' は浮動小数点数ではありません\n"},
      {"convert " + quoted(good) + " -o " + quoted(output),
       "vemu-cli: " + output + ": cannot write the file: the folder '" + folder +
           "' does not exist\n",
       "vemu-cli: " + output + ": 書き込めませんでした。保存先のフォルダ「" + folder +
           "」がありません。\n"},
  };
  for (const EnvironmentCase& e : kEnvironments) {
    SCOPED_TRACE(e.name);
    for (const FileError& error : errors) {
      SCOPED_TRACE(error.arguments);
      const std::string command = error.arguments.substr(0, error.arguments.find(' '));
      const std::string rest = error.arguments.substr(command.size());
      const ToolRun run = runWithEnvironment(
          dir, e.environment, std::string(e.langBefore) + " " + command + " " + e.langAfter + rest);
      EXPECT_EQ(run.code, 1);
      EXPECT_EQ(run.err, e.expect == Expect::kJapanese ? error.japanese : error.english);
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.suf")));
}

// preview and texture need the picture module; a copy of the tool with the
// module neither beside it nor in ../lib/vemu says so in the language of the
// other messages.
TEST(VemuCliLanguage, MissingPictureModuleFollowsTheEnvironmentAndLang) {
  TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.path() / "bin");
  const std::string lonely = dir.file("bin/vemu-cli");
  fs::copy_file(VEMU_CLI_EXE, lonely);
  const std::string good = dir.file("good.suf");
  const std::string picture = dir.file("out.png");
  writeFile(good, "obj suf g {\natr a\nprim uvpoly ( 0 0 0 0 0  1 1 1 0 255 )\n}\n");
  // The folders as the tool finds its own: links resolved.
  const std::string beside = fs::canonical(dir.path() / "bin").string();
  const std::string installed = (fs::canonical(dir.path()) / "lib" / "vemu").string();
  const std::string english =
      "the picture module vemu-pictures.so was found neither in " + beside + " nor in " + installed;
  const std::string japanese = "画像のモジュール vemu-pictures.so が " + beside + " にも " +
                               installed + " にも見つかりません";

  for (const EnvironmentCase& e : kEnvironments) {
    SCOPED_TRACE(e.name);
    const std::string& text = e.expect == Expect::kJapanese ? japanese : english;
    for (const std::string command : {"preview", "texture"}) {
      SCOPED_TRACE(command);
      const ToolRun run =
          runWithEnvironment(dir, e.environment,
                             std::string(e.langBefore) + " " + command + " " + e.langAfter + " " +
                                 quoted(good) + " -o " + quoted(picture),
                             lonely);
      EXPECT_EQ(run.code, 1);
      // texture names its input first, as for its other failures.
      EXPECT_EQ(run.err, "vemu-cli: " + (command == "texture" ? good + ": " : "") + text + "\n");
      EXPECT_EQ(run.out, "");
      EXPECT_FALSE(fs::exists(picture));
    }
  }

  // A file of that name that is no module: found, but it cannot be loaded.
  writeFile(dir.file("bin/vemu-pictures.so"), "not a module\n");
  const struct {
    const char* environment;
    std::string start;
  } unloadable[] = {
      {"LANG=en_US.UTF-8", "vemu-cli: cannot load the picture module: "},
      {"LANG=ja_JP.UTF-8", "vemu-cli: 画像のモジュールを読み込めません: "},
  };
  for (const auto& u : unloadable) {
    SCOPED_TRACE(u.environment);
    const ToolRun run = runWithEnvironment(
        dir, u.environment, "preview " + quoted(good) + " -o " + quoted(picture), lonely);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.starts_with(u.start)) << run.err;
    EXPECT_NE(run.err.find("vemu-pictures.so"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(picture));
  }
}

// Help and usage errors are for the authors of scripts: English whatever the
// language, each usage error naming the tool.
TEST(VemuCliLanguage, HelpAndUsageErrorsAreEnglishUnderJapanese) {
  TempDir dir;
  const ToolRun help = runWithEnvironment(dir, "LANG=ja_JP.UTF-8", "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Converts the texture coordinates (V)"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  for (const char* arguments : {"convert --bogus", "info", "frobnicate", "--lang de info x"}) {
    SCOPED_TRACE(arguments);
    const ToolRun run = runWithEnvironment(dir, "LANG=ja_JP.UTF-8", arguments);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.err.starts_with("vemu-cli: ")) << run.err;
    EXPECT_TRUE(std::all_of(run.err.begin(), run.err.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x80;
    })) << run.err;
  }
}

}  // namespace
