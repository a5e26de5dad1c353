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

// Runs vemu-cli with exactly the variables in `environment` ("A=1 B=2"),
// nothing inherited.
ToolRun runWithEnvironment(const TempDir& dir, const std::string& environment,
                           const std::string& arguments) {
  const std::string outPath = dir.file("stdout.txt");
  const std::string errPath = dir.file("stderr.txt");
  const std::string command = "env -i " + environment + " " + quoted(VEMU_CLI_EXE) + " " +
                              arguments + " >" + quoted(outPath) + " 2>" + quoted(errPath);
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
