// A large file is cut into tokens on a helper thread. Whatever the input,
// that load must be indistinguishable from the single-threaded one: the same
// model, the same message and line, the same error, the same reader state.
// Every case here is loaded both ways, with the size threshold at zero.

#include "token_pipeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "shape_text.h"
#include "zark/errors.h"
#include "zark/number_parse.h"
#include "zark/parallel.h"
#include "zark/shape_reader.h"
#include "zark/token_reader.h"
#include "zark/zark_source.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;

// Everything a load leaves for the program to see.
struct Outcome {
  bool loaded = false;
  std::string text;   // the model as a save writes it
  std::string boxes;  // each object's bounding box
  std::string message;
  ZarkMessageCode code = ZarkMessageCode::kNone;
  std::int32_t messageLine = 0;
  std::string error;  // type and text of a thrown error
  std::int32_t errorLine = 0;
  std::int32_t lineCount = 0;
  bool fileOpen = false;
  bool inComment = false;
  std::string tokenAfter;  // what the reader hands out after the load

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "loaded " << o.loaded << ", message '" << o.message << "' line " << o.messageLine
            << ", error '" << o.error << "' line " << o.errorLine << ", LineCount " << o.lineCount
            << ", open " << o.fileOpen << ", in comment " << o.inComment << ", then '"
            << o.tokenAfter << "', " << o.text.size() << " bytes of text";
}

class TokenPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initializeZarkSource();
    path_ = fs::temp_directory_path() / ("vemu-pipeline-" + std::to_string(::getpid()) + ".suf");
  }
  void TearDown() override {
    detail::setUsableCoresForTesting(0);
    detail::setPipelineThresholdForTesting(std::uintmax_t{1} << 20);
    fs::remove(path_);
  }

  Outcome loadWith(unsigned cores) {
    detail::setUsableCoresForTesting(cores);
    detail::setPipelineThresholdForTesting(0);
    initializeZarkSource();
    Outcome o;
    try {
      ShapePtr shape(LoadShape(path_.string()));
      o.loaded = shape != nullptr;
      o.text = test_support::shapeText(shape.get());
      for (const TZARK_Object* obj = shape.get(); obj != nullptr; obj = obj->Next) {
        for (double v : {obj->MinX, obj->MaxX, obj->MinY, obj->MaxY, obj->MinZ, obj->MaxZ})
          o.boxes += std::to_string(v) + " ";
      }
    } catch (const ZarkError& e) {
      o.error = std::string(typeid(e).name()) + ": " + e.what();
      o.errorLine = e.lineNumber();
    }
    const ZarkSourceState& s = zarkSource();
    o.message = s.ZarkMessage;
    o.code = s.zarkMessageCode;
    o.messageLine = s.zarkMessageLine;
    o.lineCount = s.LineCount;
    o.fileOpen = s.ShapeFileOpen;
    o.inComment = s.InComment;
    if (o.loaded) o.tokenAfter = std::string(readTokenView(path_.string())) + "|";
    return o;
  }

  void expectSameBothWays(const std::string& bytes, const std::string& label) {
    std::ofstream(path_, std::ios::binary) << bytes;
    const Outcome single = loadWith(1);
    const Outcome threaded = loadWith(2);
    EXPECT_EQ(threaded, single) << label;
  }

  fs::path path_;
};

// Many tokens, so that they fill several of the batches the threads pass.
std::string manyVertices(int count, std::string_view eol) {
  std::string text = "obj suf big {" + std::string(eol) + "atr skin" + std::string(eol) +
                     "prim uvshade (" + std::string(eol);
  for (int i = 0; i < count; ++i) {
    text += "  " + std::to_string(i) + " 1.5 -2  0 0 1  0.25 " + std::to_string(i % 7) +
            std::string(eol);
  }
  return text + ")" + std::string(eol) + "}" + std::string(eol);
}

struct Input {
  std::string label;
  std::string bytes;
};

std::vector<Input> inputs() {
  std::vector<Input> out = {
      {"empty", ""},
      {"empty object", "obj suf a {\r\n}\r\n"},
      {"CR LF", "obj suf a {\r\natr red\r\nprim uvpoly (\r\n 1 2 3 0.5 0.25\r\n)\r\n}\r\n"},
      {"LF", "obj suf a {\nprim shade (\n1 2 3 4 5 6\n)\n}\n"},
      {"CR", "obj suf a {\rprim poly (\r1 2 3\r)\r}\r"},
      {"one line", "obj suf a { prim poly ( 1 2 3 4 5 6 ) }"},
      {"first blanks, commas", "  obj suf a {\r\n   prim poly (1,2,3)\r\n}"},
      {"comments", "obj suf a {\r\n/* a comment\r\nover lines */ prim poly ( 1 2/*x*/3 )\r\n}\r\n"},
      {"open comment at the end", "obj suf a {\r\nprim poly ( 1 2 3 ) } /* never closed\r\n\r\n"},
      {"end-of-file byte", "obj suf a {\r\nprim poly ( 1 2 3 ) }\x1A prim poly ( junk"},
      {"blank lines", "obj suf a {\n\n\nprim poly ( 1 2 3 )\n}\n\n\n"},
      {"unknown format", "obj obj a {\r\n}\r\n"},
      {"primitive before an object", "prim poly ( 1 2 3 )\r\n"},
      {"bad number", "obj suf a {\r\nprim poly (\r\n1 2 x3\r\n)\r\n}\r\n"},
      {"cut short", "obj suf a {\r\nprim poly (\r\n1 2 3\r\n"},
      {"cut in a vertex", "obj suf a {\r\nprim uvpoly (\r\n1 2 3 4"},
  };
  // Large ones fill many of the batches the threads pass.
  out.push_back({"large, CR LF", manyVertices(5000, "\r\n")});
  out.push_back({"large, LF", manyVertices(5000, "\n")});
  out.push_back({"large, one line", manyVertices(5000, " ")});
  std::string bad = manyVertices(5000, "\r\n");
  bad.replace(bad.find(" 0.25 3", bad.size() / 2), 7, " 0.2z 3");
  out.push_back({"large, bad number in the middle", bad});
  std::string grammar = manyVertices(5000, "\r\n");
  grammar.insert(grammar.find("\r\n", grammar.size() / 3) + 2, "}\r\nprim poly ( 1 2 3 )\r\n");
  out.push_back({"large, grammar fault in the middle", grammar});
  std::string comments = manyVertices(5000, "\n");
  for (std::size_t at = 1000; at < comments.size(); at += 9973) comments.insert(at, " /* c */ ");
  out.push_back({"large, comments", comments});
  // Tokens longer than a batch's text.
  const std::string longName(300'000, 'n');
  out.push_back({"long names", "obj suf " + longName + " {\r\natr " + longName +
                                   "\r\nprim poly ( 1 2 3 )\r\n}\r\n" +
                                   manyVertices(5000, "\r\n")});
  out.push_back(
      {"long number", "obj suf a {\r\nprim poly (\r\n1 2 " + std::string(500'000, '7') + "\r\n)}"});
  return out;
}

TEST_F(TokenPipelineTest, LoadsGiveTheSameOutcomeBothWays) {
  for (const Input& input : inputs()) expectSameBothWays(input.bytes, input.label);
}

// A token's number as the load would take it, or the error it would throw.
template <typename Parse>
std::string numberOf(Parse parse) {
  try {
    return std::to_string(parse());
  } catch (const ZarkError& e) {
    return e.what();
  }
}

std::string spanOf(const detail::TokenSpan& span) {
  return " at " + std::to_string(span.begin) + "-" + std::to_string(span.end) + " " +
         std::to_string(span.commentBegin) + "-" + std::to_string(span.commentEnd);
}

// Token by token: each token, the line the program shows with it, its number
// (or error), where it stands, and the reader's state once the file has ended.
std::vector<std::string> programTokens(const std::string& path) {
  initializeZarkSource();
  std::vector<std::string> out;
  const ZarkSourceState& s = zarkSource();
  for (;;) {
    const std::string_view token = readTokenView(path);
    out.push_back(std::string(token) + " @" + std::to_string(s.LineCount));
    if (token.empty()) break;
    out.back() += " = " + numberOf([&] { return detail::parseNumber(token); }) +
                  spanOf(detail::tokenSpan(token));
  }
  out.push_back("open " + std::to_string(s.ShapeFileOpen) + " comment " +
                std::to_string(s.InComment) + " then '" + std::string(readTokenView(path)) + "'");
  return out;
}

std::vector<std::string> pipelineTokens(const std::string& path,
                                        detail::TokenPipeline::Parsing parsing) {
  initializeZarkSource();
  std::vector<std::string> out;
  const ZarkSourceState& s = zarkSource();
  {
    detail::TokenPipeline pipeline(path, true, parsing);
    for (;;) {
      const std::string_view token = pipeline.next();
      out.push_back(std::string(token) + " @" + std::to_string(s.LineCount));
      if (token.empty()) break;
      out.back() +=
          " = " + numberOf([&] { return pipeline.number(token); }) + spanOf(pipeline.span(token));
    }
  }
  out.push_back("open " + std::to_string(s.ShapeFileOpen) + " comment " +
                std::to_string(s.InComment) + " then '" + std::string(readTokenView(path)) + "'");
  return out;
}

TEST_F(TokenPipelineTest, HandsOutTheProgramReadersTokensLinesAndNumbers) {
  using Parsing = detail::TokenPipeline::Parsing;
  std::vector<Input> all = inputs();
  all.push_back({"numbers", "1 -0 0.5e 1e400 1e-400 +.5 . 1..2 0x1 1,2 ( 7"});
  for (const Input& input : all) {
    std::ofstream(path_, std::ios::binary) << input.bytes;
    const std::vector<std::string> expected = programTokens(path_.string());
    for (Parsing parsing : {Parsing::kHelper, Parsing::kCaller, Parsing::kBalanced}) {
      EXPECT_EQ(pipelineTokens(path_.string(), parsing), expected)
          << input.label << ", parsing " << static_cast<int>(parsing);
    }
  }
}

// The caller may stop early (a fault in the file); the helper must stop too,
// wherever it is, and a missing file fails at the first token, as it does on
// one thread.
TEST_F(TokenPipelineTest, StopsEarlyAndReportsAnUnreadableFile) {
  std::ofstream(path_, std::ios::binary) << manyVertices(50000, "\r\n");
  for (int taken : {0, 1, 10000}) {
    detail::TokenPipeline pipeline(path_.string(), false);
    for (int i = 0; i < taken; ++i) ASSERT_FALSE(pipeline.next().empty());
  }
  fs::remove(path_);
  initializeZarkSource();
  detail::TokenPipeline pipeline(path_.string(), false);
  EXPECT_THROW(pipeline.next(), InOutError);
  EXPECT_EQ(zarkSource().LineCount, 0);
}

}  // namespace
}  // namespace vemu
