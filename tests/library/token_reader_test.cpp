/*
 * Checks how the reader cuts text into raw words and cooked tokens, counts lines, drops comments,
 * and what state it leaves at the end of input or after a failed open. The reader and zarkSource()
 * are state shared by all these calls, so each test initialises the source and start() resets the
 * reader before a new text. start() puts the text in memory or in a file and returns the name that
 * the read calls take. The helpers then read until an empty token, which marks the end. The tests
 * without the fixture cover the delimiter set and two paths that cannot be read.
 */
#include "zark/token_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "zark/errors.h"
#include "zark/zark_source.h"

namespace vemu {
namespace {

namespace fs = std::filesystem;

// Every reading test runs twice: on bytes in memory and through a real file,
// whose buffered reading has refills and compaction of its own.
enum class Source { kMemory, kFile };

class TokenReaderTest : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override { initializeZarkSource(); }
  // The reader is reset before its file is removed. A test may already have removed the file
  // itself; fs::remove then returns false and raises no error.
  void TearDown() override {
    resetTokenReader();
    if (!path_.empty()) fs::remove(path_);
  }

  // Puts the reader on `bytes` and returns the file name to pass.
  const std::string& start(const std::string& bytes) {
    // The reader is opened on this member, not on the argument, which is often a temporary. The
    // bytes therefore outlive this call, however the reader holds them.
    bytes_ = bytes;
    resetTokenReader();
    if (GetParam() == Source::kMemory) {
      openTokenReaderOnMemory(bytes_);
      path_.clear();
      name_ = "<memory>";
    } else {
      // The process id keeps test processes running side by side apart. Within one process the
      // same file is overwritten by each start().
      path_ = (fs::temp_directory_path() / ("vemu-token-" + std::to_string(::getpid()) + ".suf"))
                  .string();
      // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
      // file before the reader opens it. Binary mode keeps line ends as given.
      std::ofstream(path_, std::ios::binary) << bytes_;
      name_ = path_;
    }
    return name_;
  }

  std::vector<std::string> words(const std::string& bytes) {
    const std::string& name = start(bytes);
    std::vector<std::string> out;
    // The comma operator reads first and tests afterwards, so the empty word ends the loop and is
    // not stored.
    for (std::string w; ReadWord(name, w), !w.empty();) out.push_back(w);
    return out;
  }

  std::vector<std::string> tokens(const std::string& bytes) {
    const std::string& name = start(bytes);
    std::vector<std::string> out;
    for (std::string t; ReadToken(name, t), !t.empty();) out.push_back(t);
    return out;
  }

  // Each token with the line it came from, then the line at the end.
  std::vector<std::pair<std::string, int>> tokensWithLines(const std::string& bytes) {
    const std::string& name = start(bytes);
    std::vector<std::pair<std::string, int>> out;
    for (;;) {
      std::string t;
      ReadToken(name, t);
      // The count is taken after the read, so it belongs to the token just returned: "a\n\nb"
      // gives a on 1, b on 3 and the end on 3.
      out.emplace_back(t, zarkSource().LineCount);
      if (t.empty()) return out;
    }
  }

  std::string bytes_;
  std::string path_;
  std::string name_;
};

using Words = std::vector<std::string>;

// A raw word runs up to and including the next delimiter, and a delimiter at its start is a word
// by itself: "(2)" gives "(" and "2)".
TEST_P(TokenReaderTest, WorkedExamplesOfOneLine) {
  struct Case {
    const char* line;
    Words raw;
    Words cooked;
  };
  // clang-format off
  const Case cases[] = {
    // line                                   raw tokens from ReadWord                         tokens from ReadToken
    {"prim poly (",                           {"prim ", "poly ", "("},                          {"prim", "poly", "("}},
    {"obj suf name {",                        {"obj ", "suf ", "name ", "{"},                   {"obj", "suf", "name", "{"}},
    {"1.0 2.0 3.0",                           {"1.0 ", "2.0 ", "3.0"},                          {"1.0", "2.0", "3.0"}},
    {"  atr red /* a comment */ prim",        {" ", "atr ", "red ", "/* ", "a ", "comment ", "*/ ", "prim"},
                                                                                                {"atr", "red", "prim"}},
    {"obj suf cube{",                         {"obj ", "suf ", "cube{"},                        {"obj", "suf", "cube{"}},
    {"0.5,1.5 (2)",                           {"0.5,", "1.5 ", "(", "2)"},                      {"0.5,", "1.5", "(", "2)"}},
    {"a\tb",                                  {"a\t", "b"},                                     {"a", "b"}},
    {"a,b",                                   {"a,", "b"},                                      {"a,", "b"}},
    {"(1",                                    {"(", "1"},                                       {"(", "1"}},
    {"1)",                                    {"1)"},                                           {"1)"}},
    {"(",                                     {"("},                                            {"("}},
    {"/*x*/y",                                {"/*x*/y"},                                       {"y"}},
    {"y/*x*/",                                {"y/*x*/"},                                       {"y"}},
    {"y/*x*/z",                               {"y/*x*/z"},                                      {"yz"}},
    {"a /*/ z",                               {"a ", "/*/ ", "z"},                              {"a", "z"}},
    {"w/*x y*/z",                             {"w/*x ", "y*/z"},                                {"w", "z"}},
    {"/* c */*/ q",                           {"/* ", "c ", "*/*/ ", "q"},                      {"*/", "q"}},
    {"[a]`b\"c'd",                            {"[", "a]", "`", "b\"", "c'", "d"},               {"[", "a]", "`", "b\"", "c'", "d"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(words(std::string(c.line) + "\r\n"), c.raw);
    EXPECT_EQ(tokens(std::string(c.line) + "\r\n"), c.cooked);
  }
}

TEST_P(TokenReaderTest, EndsWithEmptyTokenAndClosesTheFile) {
  for (const char* text : {"", "\r\n\r\n   \r\n", "/* only */\r\n/* comments */", "x"}) {
    SCOPED_TRACE(text);
    const std::string& name = start(text);
    std::string t;
    // "x" is the one text with a token to take before the end; the others hold nothing but line
    // ends, blanks or comments.
    if (std::string(text) == "x") {
      ReadToken(name, t);
      EXPECT_EQ(t, "x");
    }
    ReadToken(name, t);
    EXPECT_EQ(t, "");
    EXPECT_FALSE(zarkSource().ShapeFileOpen);
    // Later calls keep answering "" without opening anything again.
    if (!path_.empty()) fs::remove(path_);
    // In the file run the file is gone by now, so an attempt to open it again would throw
    // InOutError instead of giving "".
    ReadToken(name, t);
    EXPECT_EQ(t, "");
    EXPECT_FALSE(zarkSource().ShapeFileOpen);
  }
}

TEST_P(TokenReaderTest, CommentOverTwoLines) {
  EXPECT_EQ(tokensWithLines("/* line one\r\n line two */ obj"),
            (std::vector<std::pair<std::string, int>>{{"obj", 2}, {"", 2}}));
}

TEST_P(TokenReaderTest, CommentsAcrossTokensAndTheEndOfFile) {
  EXPECT_EQ(tokens("a /* open\r\nnever closed"), Words{"a"});
  // The unclosed comment must not stay in force past the end of its text. This is checked before
  // the next tokens() call, whose reset could hide it.
  EXPECT_FALSE(zarkSource().InComment);
  EXPECT_EQ(tokens("/* x */1.5 /* y\r\n*/1.5"), (Words{"1.5", "1.5"}));
  // A "*/" outside a comment is plain text.
  EXPECT_EQ(tokens("*/ a"), (Words{"*/", "a"}));
}

TEST_P(TokenReaderTest, EndOfFileByteStopsReading) {
  // The literal is split after \x1A because the c that follows would otherwise be read as a
  // further hex digit. The b before that byte is still a token; the rest of its line and the next
  // line are not read.
  EXPECT_EQ(tokens(std::string("a b\x1A"
                               "c d\r\ne")),
            (Words{"a", "b"}));
  EXPECT_EQ(tokens(std::string("a\r\n\x1A\r\nb")), Words{"a"});
}

TEST_P(TokenReaderTest, LineEndsGiveTheSameTokens) {
  const Words expected{"obj", "suf", "x", "{", "1", "2", "}"};
  for (const char* eol : {"\r\n", "\r", "\n"}) {
    std::string text = std::string("obj suf x {") + eol + "  1" + eol + eol + "\t2 " + eol + "}";
    EXPECT_EQ(tokens(text), expected) << "line end " << static_cast<int>(eol[0]);
    // A line end after the last token must not add a token.
    EXPECT_EQ(tokens(text + eol), expected);
  }
}

TEST_P(TokenReaderTest, LineCountForEveryKindOfLineEnd) {
  using Lines = std::vector<std::pair<std::string, int>>;
  struct Case {
    const char* name;
    std::string text;
    Lines expected;
  };
  // clang-format off
  const Case cases[] = {
    {"crlf",              "a\r\n\r\nb",        {{"a", 1}, {"b", 3}, {"", 3}}},
    {"bare lf",           "a\n\nb",            {{"a", 1}, {"b", 3}, {"", 3}}},
    {"bare cr",           "a\rb\r",            {{"a", 1}, {"b", 2}, {"", 2}}},
    {"mixed",             "a\nb\r\nc\rd",      {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"", 4}}},
    {"lf ends token",     "a\nb",              {{"a", 1}, {"b", 2}, {"", 2}}},
    {"final lf",          "a\n",               {{"a", 1}, {"", 1}}},
    {"final crlf",        "a\r\n",             {{"a", 1}, {"", 1}}},
    {"lf then empty crlf","a\n\r\n",           {{"a", 1}, {"", 2}}},
    {"crlf then empty",   "a\r\n\r\n",         {{"a", 1}, {"", 2}}},
    {"blank lines lf",    "a \n \n b \n",      {{"a", 1}, {"b", 3}, {"", 3}}},
    {"leading blank",     "\n\n  atr",         {{"atr", 3}, {"", 3}}},
    {"comment lines lf",  "/* a\nb\nc */ d\n", {{"d", 3}, {"", 3}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokensWithLines(c.text), c.expected);
  }
}

// A file of more than 2^31 lines must not wrap the count round to negative
// line numbers; the count is started near its end rather than read that far.
TEST_P(TokenReaderTest, LineCountHoldsAtItsLargestValue) {
  const std::string& name = start("a\rb\r\nc\nd\n\ne\rf");
  EXPECT_EQ(readTokenView(name), "a");
  // Set after "a", so the line end before "b" brings the count to its maximum. Each later one
  // would overflow it if it were still added.
  zarkSource().LineCount = std::numeric_limits<std::int32_t>::max() - 1;
  EXPECT_EQ(readTokenView(name), "b");
  // These tokens follow a CR LF, an LF, an empty line and a bare CR in turn, so each kind of line
  // end meets the full count.
  for (const char* expected : {"c", "d", "e", "f"}) {
    EXPECT_EQ(readTokenView(name), expected);
    EXPECT_EQ(zarkSource().LineCount, std::numeric_limits<std::int32_t>::max());
  }
  EXPECT_EQ(readTokenView(name), "");
  EXPECT_EQ(zarkSource().LineCount, std::numeric_limits<std::int32_t>::max());
}

TEST_P(TokenReaderTest, FirstBlankOfALineIsARawTokenOfItsOwn) {
  // After "x" come a line of two blanks and the blank before "y", yet a single " " is expected
  // between them.
  EXPECT_EQ(words("\tx\r\n  \r\n y"), (Words{"\t", "x", " ", "y"}));
}

TEST_P(TokenReaderTest, LongTokensAndLinesAreKeptWhole) {
  // Longer than any read buffer: the token must survive refills and growth.
  const std::string name(3'000'000, 'n');
  std::string line = "atr " + name + " ";
  for (int i = 0; i < 200'000; ++i) line += "1.5 ";
  line += "end";
  const Words got = tokens(line);
  // "atr", the long name, 200,000 times "1.5" and "end" make 200,003. It is an ASSERT because the
  // indexing below needs those elements.
  ASSERT_EQ(got.size(), 200'003u);
  EXPECT_EQ(got[0], "atr");
  EXPECT_EQ(got[1], name);
  EXPECT_EQ(got[2], "1.5");
  EXPECT_EQ(got.back(), "end");
  EXPECT_EQ(zarkSource().LineCount, 1);
}

// Each token's span holds its bytes; a comment that splits it lies inside
// the span, and the token is what stands around the comment. Far into a
// file, the offsets must survive the reader's refills.
TEST_P(TokenReaderTest, SpanOfATokenIsWhereItStands) {
  const std::string padding(300'000, ' ');
  const std::string texts[] = {
      "prim uvpoly (\r\n  0 0.5,1 (2) x\r\n)",
      "0.2/*x*/5 /*a*/7 8/*b*/ 9/*c*/\n/* d\r\n e */10 11/*/12 /* f */ 13/*g*/14\r",
      "obj suf \x83\x7B\x83\x5B\x95\x5C {\r\n\t+1e-3 -.5E+2\r\n",
      padding + "1.5 0.2/*x*/5\r\n" + padding + "/*a*/7 ...\x1A 8",
  };
  for (const std::string& text : texts) {
    // Shows 40 bytes of the text, past the padding if it is long. A new text must have at most 200
    // bytes or at least 300,000, or substr throws.
    SCOPED_TRACE(text.substr(text.size() > 200 ? 300'000 : 0, 40));
    const std::string& name = start(text);
    std::size_t split = 0;
    for (std::string_view token = readTokenView(name); !token.empty();
         token = readTokenView(name)) {
      SCOPED_TRACE(std::string(token));
      const detail::TokenSpan span = detail::tokenSpan(token);
      // These bounds are asserted first because substr throws when its start lies past the end of
      // the text.
      ASSERT_LT(span.begin, span.end);
      ASSERT_LE(span.end, text.size());
      // Zero can stand for "no comment", since a comment inside a token has at least one token
      // byte before it and so cannot end at 0.
      if (span.commentEnd == 0) {
        EXPECT_EQ(text.substr(span.begin, span.end - span.begin), token);
        continue;
      }
      ++split;
      ASSERT_LT(span.begin, span.commentBegin);
      ASSERT_LT(span.commentEnd, span.end);
      const std::string comment =
          text.substr(span.commentBegin, span.commentEnd - span.commentBegin);
      EXPECT_TRUE(comment.starts_with("/*") && comment.ends_with("*/")) << comment;
      EXPECT_EQ(text.substr(span.begin, span.commentBegin - span.begin) +
                    text.substr(span.commentEnd, span.end - span.commentEnd),
                token);
    }
    // "0.2/*x*/5" and "11/*/12" are the split ones; "8/*b*/ " keeps "8" whole.
    EXPECT_EQ(split, text.starts_with("0.2") ? 3u : text.starts_with(" ") ? 1u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, TokenReaderTest,
                         ::testing::Values(Source::kMemory, Source::kFile), [](const auto& p) {
                           // Names the two runs by their source instead of by index; googletest
                           // needs these names to be unique.
                           return p.param == Source::kMemory ? std::string("Memory")
                                                             : std::string("File");
                         });

TEST(IsDelimiterTest, BlanksAndTenPunctuationBytes) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c) {
    const bool expected = c <= 0x20 || std::string_view(",(){}[]`\"'").find(static_cast<char>(c)) !=
                                           std::string_view::npos;
    EXPECT_EQ(IsDelimiter(static_cast<unsigned char>(c)), expected) << c;
  }
}

TEST(TokenReaderFileTest, MissingFileIsAnInOutErrorAndLeavesTheReaderReady) {
  initializeZarkSource();
  std::string t;
  try {
    ReadToken("/nonexistent-folder/none.suf", t);
    // FAIL() returns from the test without throwing, so the handler below cannot swallow it.
    FAIL() << "no error";
  } catch (const InOutError& e) {
    EXPECT_EQ(e.code(), 2);
    EXPECT_STREQ(e.what(), "ﾌｧｲﾙが見つかりません");
  }
  EXPECT_FALSE(zarkSource().ShapeFileOpen);
  // Still ready: the next call tries to open its file again.
  EXPECT_THROW(ReadToken("/nonexistent-folder/none.suf", t), InOutError);
}

TEST(TokenReaderFileTest, FolderIsRefusedAsAccessDenied) {
  initializeZarkSource();
  std::string t;
  try {
    // On Linux a folder can be opened for reading and fails at the first read, so a successful
    // open alone does not prove that the path is a file.
    ReadToken(fs::temp_directory_path().string(), t);
    FAIL() << "no error";
  } catch (const InOutError& e) {
    EXPECT_EQ(e.code(), 5);
  }
  EXPECT_FALSE(zarkSource().ShapeFileOpen);
}

}  // namespace
}  // namespace vemu
