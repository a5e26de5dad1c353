// A large conversion is remapped and written with a second thread when the
// process may use two cores. Whatever the file and the options, a run on two cores
// must write the same bytes, say the same things and end the same way as a
// run on one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "zark/parallel.h"

namespace vemu::cli {
namespace {

namespace fs = std::filesystem;
using app::testing::TempDir;
using testing::runInProcess;

// Some 1.5 MB, 24,000 vertices: beyond the size from which the threads start. Comments, LF
// line ends, three attributes and every kind of primitive.
std::string largeShape() {
  std::ostringstream text;
  text << "/* made for the two-core test */\nobj suf ball {\n";
  const char* kinds[] = {"poly", "shade", "uvpoly", "uvshade"};
  const int numbers[] = {3, 6, 5, 8};
  for (int p = 0; p < 6000; ++p) {
    const int kind = p % 7 == 0 ? p % 4 : 3;
    text << "atr " << (p % 3 == 0 ? "sea" : p % 3 == 1 ? "land" : "ice") << "\n";
    text << "prim " << kinds[kind] << " (\n";
    for (int v = 0; v < 4; ++v) {
      text << " ";
      for (int n = 0; n < numbers[kind]; ++n) {
        const double value = n == numbers[kind] - 1 && kind >= 2 ? (p * 4 + v) % 997 * 0.25
                                                                 : (p * 31 + v * 7 + n) * 0.001;
        text << " " << value;
        if ((p + v + n) % 1000 == 0) text << " /* note */";
      }
      text << "\n";
    }
    text << ")\n";
  }
  text << "}\n";
  return text.str();
}

struct Outcome {
  int code;
  std::string out;
  std::string err;
  std::string written;
  bool operator==(const Outcome&) const = default;
};

Outcome convertOn(unsigned cores, const fs::path& input, const fs::path& output,
                  std::vector<std::string> options) {
  detail::setUsableCoresForTesting(cores);
  fs::remove(output);
  std::vector<std::string> args = {"convert", input.string(), "-o", output.string()};
  args.insert(args.end(), options.begin(), options.end());
  const auto run = runInProcess(args);
  detail::setUsableCoresForTesting(0);
  std::ifstream in(output, std::ios::binary);
  return {run.code, run.out, run.err,
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

TEST(TwoCores, WriteAndSayWhatOneCoreDoes) {
  TempDir dir;
  const fs::path good = dir.path() / "good.suf";
  std::string text = largeShape();
  ASSERT_GT(text.size(), std::size_t{1} << 20);
  std::ofstream(good, std::ios::binary) << text;

  // A bad number and a grammar fault near the end of the file.
  const fs::path badNumber = dir.path() / "bad-number.suf";
  std::string bad = text;
  bad.insert(bad.rfind("prim"), "prim poly ( 1 2 3x )\n");
  std::ofstream(badNumber, std::ios::binary) << bad;
  const fs::path badGrammar = dir.path() / "bad-grammar.suf";
  std::string grammar = text;
  grammar.insert(grammar.rfind("atr"), "}\nprim poly ( 1 2 3 )\n");
  std::ofstream(badGrammar, std::ios::binary) << grammar;

  const std::vector<std::vector<std::string>> optionSets = {{},
                                                            {"--passes", "0"},
                                                            {"--passes", "2"},
                                                            {"--keep-layout"},
                                                            {"--extent", "range", "-v"},
                                                            {"--attr", "sea"}};
  const fs::path output = dir.path() / "out.suf";
  for (const fs::path& input : {good, badNumber, badGrammar}) {
    for (const auto& options : optionSets) {
      std::string label = input.filename().string();
      for (const auto& option : options) label += " " + option;
      const Outcome one = convertOn(1, input, output, options);
      const Outcome two = convertOn(2, input, output, options);
      EXPECT_EQ(two.code, one.code) << label;
      EXPECT_EQ(two.out, one.out) << label;
      EXPECT_EQ(two.err, one.err) << label;
      EXPECT_TRUE(two.written == one.written) << label;
    }
  }
}

}  // namespace
}  // namespace vemu::cli
