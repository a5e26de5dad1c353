#include "core/shift_jis.h"

#include <gtest/gtest.h>

#include <string>

#include "core/messages.h"
#include "zark/errors.h"

namespace vemu::app {
namespace {

TEST(ShiftJisToUtf8, DecodesValidTextAndEscapesEveryOtherByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  // clang-format off
  const Case cases[] = {
      // name                  bytes                        shown
      {"ascii",                "wood_01",                   "wood_01"},
      {"double-byte",          "\x83\x65\x83\x58",          "テス"},
      {"vendor extension",     "\x87\x40",                  "①"},
      {"half-width kana",      "\xB6\xDE",                  "ｶﾞ"},
      {"0x5C is a backslash",  "a\x5C" "b",                 "a\\b"},
      {"invalid byte",         "\x83\x65\x80",              "テ\\x80"},
      {"lead byte at the end", "x\x83",                     "x\\x83"},
      {"control byte in bad",  "\t\xFF",                    "\\x09\\xFF"},
      {"utf-8 read as sjis",   "\xC3\xA9",                  "ﾃｩ"},
      {"empty",                "",                          ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shiftJisToUtf8(c.bytes), c.shown);
  }
}

// A name misread as a number is quoted in the message: decoded, so the
// window shows it and vemu-cli prints a line of valid UTF-8.
TEST(LoadErrorText, QuotesTheBadWordDecodedWithItsLine) {
  ConversionError sjis("\x83\x65\x83\x58");
  sjis.setLineNumber(4);
  EXPECT_EQ(loadErrorText(sjis), "4行目: 'テス' は浮動小数点数ではありません");
  ConversionError invalid("1\xFF");
  invalid.setLineNumber(2);
  EXPECT_EQ(loadErrorText(invalid), "2行目: '1\\xFF' は浮動小数点数ではありません");
  EXPECT_EQ(loadErrorText(InOutError(kIoFileNotFound)), "ﾌｧｲﾙが見つかりません");
}

}  // namespace
}  // namespace vemu::app
