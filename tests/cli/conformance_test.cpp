// Every conformance sample converted with 0, 1 and 2 passes, and its info,
// compared byte for byte with the expected files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "cli.h"
#include "conformance_samples.h"

namespace vemu::cli {
namespace {

using app::testing::readFile;
using app::testing::TempDir;
using testing::kConformance;
using testing::sampleNames;

namespace fs = std::filesystem;

// Info is given only for the samples whose attribute names are ASCII.
std::vector<std::string> samplesWithInfo() {
  std::vector<std::string> names = sampleNames();
  std::erase_if(names, [](const std::string& name) {
    return !fs::exists(kConformance / "expected" / (name + ".info.txt"));
  });
  return names;
}

std::string testName(const ::testing::TestParamInfo<std::string>& row) {
  // Test names allow letters, digits and '_' only.
  std::string name = row.param.substr(0, 9);  // "valid-000"
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// This sample's V range is so wide that d = extent + 1 rounds to the extent
// itself; its top value then normalises one ulp above 1. The expected files
// hold "NAN" there (a square root of a negative number), which no reader
// takes back; this build keeps the value at the top of the range instead.
constexpr const char* kHugeRangeSample =
    "valid-006-crlf-vhuge-sjis-glued-opener-unknown-kind-comments-comment-lines-comment-"
    "slashstarslash-comment-close-glued-comment-open-glued-noeol";

std::string expectedConversion(const std::string& name, int passes) {
  std::string expected = readFile(
      (kConformance / "expected" / (name + ".p" + std::to_string(passes) + ".suf")).string());
  if (name == kHugeRangeSample && passes > 0) {
    const std::size_t at = expected.find("NAN");
    EXPECT_NE(at, std::string::npos) << "the sample no longer shows the NaN";
    if (at != std::string::npos) expected.replace(at, 3, "9.04967E299");
    EXPECT_EQ(expected.find("NAN"), std::string::npos);
  }
  return expected;
}

std::string inputFile(const std::string& name) {
  return (kConformance / "inputs" / (name + ".suf")).string();
}

class ConvertSample : public ::testing::TestWithParam<std::string> {};

TEST_P(ConvertSample, MatchesForZeroOneAndTwoPasses) {
  TempDir dir;
  for (int passes = 0; passes <= 2; ++passes) {
    SCOPED_TRACE("passes " + std::to_string(passes));
    const std::string output = dir.file("out" + std::to_string(passes) + ".suf");
    std::ostringstream out, err;
    ASSERT_EQ(
        runCli({"convert", inputFile(GetParam()), "-o", output, "--passes", std::to_string(passes)},
               out, err),
        kExitOk)
        << err.str();
    EXPECT_EQ(readFile(output), expectedConversion(GetParam(), passes));
  }
}

class InfoSample : public ::testing::TestWithParam<std::string> {};

// The expected files hold the lines up to the ranges; info adds the units
// of U and V after them (their rule has tests of its own).
TEST_P(InfoSample, Matches) {
  std::ostringstream out, err;
  ASSERT_EQ(runCli({"info", inputFile(GetParam())}, out, err), kExitOk) << err.str();
  const std::string expected =
      readFile((kConformance / "expected" / (GetParam() + ".info.txt")).string());
  const std::string text = out.str();
  ASSERT_EQ(text.substr(0, expected.size()), expected);
  const std::string added = text.substr(expected.size());
  EXPECT_TRUE(added == "uv-units: normalized\n" || added == "uv-units: texels\n" ||
              added == "uv-units: none\n")
      << added;
  EXPECT_EQ(err.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Conformance, ConvertSample, ::testing::ValuesIn(sampleNames()), testName);
INSTANTIATE_TEST_SUITE_P(Conformance, InfoSample, ::testing::ValuesIn(samplesWithInfo()), testName);

}  // namespace
}  // namespace vemu::cli
