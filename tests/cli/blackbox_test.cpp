// The real executable, run as a user would: exit codes, the stderr line and
// an untouched output file.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "app_test_support.h"
#include "cli_test_support.h"

namespace {

using vemu::app::testing::readFile;
using vemu::app::testing::TempDir;
using vemu::app::testing::writeFile;

using vemu::cli::testing::quoted;

// Returns the exit code, or -1 when the shell did not end by a normal exit. The arguments reach
// the shell as one string, so callers must quote paths themselves. The redirection truncates
// errPath on each call, so it holds the stderr of the latest run alone.
int runTool(const std::string& arguments, const std::string& errPath) {
  const std::string command =
      quoted(VEMU_CLI_EXE) + " " + arguments + " >/dev/null 2>" + quoted(errPath);
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VemuCliExecutable, ExitCodesStderrAndUntouchedOutput) {
  TempDir dir;
  const std::string good = dir.file("good.suf");
  const std::string broken = dir.file("broken.suf");
  const std::string output = dir.file("out.suf");
  const std::string err = dir.file("err.txt");
  // The expected V values below fit 256 * acos(1 - V / 128) / pi: 64 becomes 85.333 and 255
  // becomes 245.807, while U stays 0.
  writeFile(good, "obj suf g {\natr a\nprim uvpoly ( 0 0 0 0 0  0 0 0 0 64  1 1 1 0 255 )\n}\n");
  writeFile(broken, "obj suf g {\natr a\nprim uvpoly ( 0 0 0 0 x )\n}\n");

  EXPECT_EQ(runTool("convert " + quoted(good) + " -o " + quoted(output), err), 0);
  EXPECT_EQ(
      readFile(output),
      "obj suf g {\r\natr a\r\nprim uvpoly (\r\n    0 0 0  0 0\r\n    0 0 0  0 85.3333333333333\r\n"
      "    1 1 1  0 245.807440502124\r\n)\r\n}\r\n");
  EXPECT_EQ(readFile(err), "");

  // The marker text replaces the good result, so a failed run that truncated or rewrote the output
  // would show.
  writeFile(output, "previous");
  EXPECT_EQ(runTool("--lang ja convert " + quoted(broken) + " -o " + quoted(output), err), 1);
  EXPECT_EQ(readFile(err), "vemu-cli: " + broken + ": 3行目: 'x' は浮動小数点数ではありません\n");
  EXPECT_EQ(readFile(output), "previous");

  EXPECT_EQ(runTool("convert " + quoted(good) + " -o " + quoted(output) + " --passes -2", err), 2);
  EXPECT_EQ(readFile(output), "previous");
  EXPECT_EQ(runTool("--help", err), 0);
}

}  // namespace
