#pragma once

// What the in-process tests of vemu-cli share.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "cli.h"

namespace vemu::cli::testing {

struct CliRun {
  int code;
  std::string out;
  std::string err;
};

// Runs the tool in this process. No locale variables: English whatever the
// machine running the tests has, unless the arguments say --lang.
inline CliRun runInProcess(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = runCli(args, out, err, [](const char*) -> const char* { return nullptr; });
  return {code, out.str(), err.str()};
}

// `text` as one word for the shell, whatever bytes it holds.
inline std::string quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Rows -dash, cloth, skin (list order); V from 0 to 255.
inline constexpr const char* kThreeAttributeShape = R"(obj suf s {
atr skin
prim uvpoly ( 0 0 0  0 64  1 0 0  0 255 )
atr cloth
prim uvpoly ( 0 1 0  0.5 192 )
atr -dash
prim uvpoly ( 0 1 1  1 0 )
}
)";

// A fresh folder holding one shape file to read (`input`) and the path of a
// file to write (`output`) beside it.
class ShapeFileTest : public ::testing::Test {
 protected:
  explicit ShapeFileTest(const char* shape = kThreeAttributeShape,
                         const char* outputName = "out.suf")
      : input(dir.file("shape.suf")), output(dir.file(outputName)) {
    app::testing::writeFile(input, shape);
  }
  app::testing::TempDir dir;
  std::string input;
  std::string output;
};

}  // namespace vemu::cli::testing
