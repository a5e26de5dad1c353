// The texture command's usage and the sphere extent of convert, in-process:
// everything decided before the picture module is needed.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "cli.h"
#include "cli_test_support.h"
#include "core/remap.h"
#include "zark/number_text.h"

namespace vemu::cli {
namespace {

using app::testing::readFile;
using app::testing::TempDir;
using app::testing::writeFile;

namespace fs = std::filesystem;

// V from 0 to 1: the unit range, where the two extents differ most.
constexpr const char* kUnitShape = R"(obj suf s {
atr skin
prim uvpoly ( 0 0 0  0 0  1 0 0  0 0.25  1 0 1  0 1 )
}
)";

using testing::CliRun;
using testing::runInProcess;

// Supplies the paths the tests share: input, a shape whose V values are 0, 0.25 and 1, and output,
// a name the usage and failure tests expect never to come into being.
class TextureCliTest : public testing::ShapeFileTest {
 protected:
  TextureCliTest() : ShapeFileTest(kUnitShape, "out.png") {}
};

// Each row breaks one argument and leaves the others usable, so the exit code can be put down to
// that argument. 'Skin' differs from the shape's skin only in case, which pins attribute names as
// case-sensitive.
TEST_F(TextureCliTest, UsageErrorsExitTwoAndWriteNothing) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    // A fragment that stderr must contain, either the option at fault or the refused value, so the
    // rest of the message can be reworded freely.
    const char* mentions;
  } cases[] = {
      {"no output", {"texture", input}, "--output"},
      {"no input", {"texture", "-o", output}, "INPUT"},
      {"unknown view", {"texture", input, "-o", output, "--view", "xw"}, "xw"},
      {"unknown extent", {"texture", input, "-o", output, "--extent", "full"}, "full"},
      {"size zero", {"texture", input, "-o", output, "--size", "0"}, "--size"},
      {"size too large", {"texture", input, "-o", output, "--size", "4097"}, "--size"},
      {"size not a number", {"texture", input, "-o", output, "--size", "big"}, "--size"},
      {"yaw not a number", {"texture", input, "-o", output, "--yaw", "left"}, "--yaw"},
      {"unknown attribute", {"texture", input, "-o", output, "--attr", "Skin"}, "'Skin'"},
      {"convert, unknown extent", {"convert", input, "-o", output, "--extent", "Range"}, "Range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = runInProcess(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_NE(run.err.find(c.mentions), std::string::npos) << run.err;
    // The rows share this path, so a file left by one would also fail the rows after it.
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(TextureCliTest, AShapeThatCannotBeReadExitsOne) {
  // Nothing creates none.suf, and the arguments are otherwise valid, so this is a failure of the
  // run and not of usage.
  const CliRun run = runInProcess({"texture", dir.file("none.suf"), "-o", output});
  EXPECT_EQ(run.code, kExitFailure);
  EXPECT_NE(run.err.find("none.suf"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(TextureCliTest, ConvertTakesTheExtent) {
  const std::string suf = dir.file("out.suf");
  const std::string byDefault = dir.file("default.suf");
  // Asserted, because the comparisons below mean nothing without the written files.
  ASSERT_EQ(runInProcess({"convert", input, "-o", byDefault}).code, kExitOk);
  ASSERT_EQ(runInProcess({"convert", input, "-o", suf, "--extent", "classic"}).code, kExitOk);
  EXPECT_EQ(readFile(suf), readFile(byDefault));
  // Under the classic extent V 0.25 becomes about 0.46, not a third, so the two extents can be
  // told apart here.
  EXPECT_NE(readFile(byDefault).find("0 0.460106912325232\r\n"), std::string::npos);

  // Overwrites the classic result in suf, which has been compared by now.
  ASSERT_EQ(runInProcess({"convert", input, "-o", suf, "--extent", "range"}).code, kExitOk);
  // Height 0.25 on a unit range is 2 * 0.25 - 1 = -0.5 on the unit sphere, 60 of the 180 degrees
  // between the poles, hence 0.333.
  const std::string text = readFile(suf);
  // 0.25 on the unit range is a third of the way round from the bottom pole.
  EXPECT_NE(text.find("1 0 0  0 0.333333333333333\r\n"), std::string::npos) << text;
  // The ends of the range are the poles themselves, so V 0 and V 1 stay as they are.
  EXPECT_NE(text.find("0 0 0  0 0\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("1 0 1  0 1\r\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vemu::cli
