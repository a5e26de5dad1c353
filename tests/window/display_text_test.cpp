/*
 * Checks that Shift-JIS bytes turn into readable text, and that a byte which forms no valid
 * character appears as a \x escape instead of being dropped.
 */
#include "display_text.h"

#include <gtest/gtest.h>

namespace vemu::app {
namespace {

TEST(ShiftJisToDisplay, DecodesValidNamesAndEscapesOtherBytes) {
  struct Case {
    const char* name;
    // A lead byte without a valid trail byte is escaped alone and the next byte is decoded afresh,
    // so "\x83 " keeps its blank. UTF-8 input is not recognised: C3 and A9 are each valid
    // half-width kana.
    std::string bytes;
    QString shown;
  };
  // clang-format off
  const Case cases[] = {
      // name                 bytes                                 shown
      {"ascii",               "wood_01",                            QStringLiteral("wood_01")},
      {"double-byte",         "\x83\x5E\x83\x43\x83\x8B",           QStringLiteral("タイル")},
      {"yen sign is \\",      "a\x5C" "b",                          QStringLiteral("a\\b")},
      {"half-width kana",     "\xB6\xDE",                           QStringLiteral("ｶﾞ")},
      {"windows extension",   "\x87\x40",                           QStringLiteral("①")},
      {"invalid single byte", "a\x80z",                             QStringLiteral("a\\x80z")},
      {"lead byte at end",    "\x83\x5E\x83",                       QStringLiteral("タ\\x83")},
      {"lead without trail",  "\x83 ",                              QStringLiteral("\\x83 ")},
      {"utf-8 text",          "\xC3\xA9t\xC3\xA9",                  QStringLiteral("ﾃｩtﾃｩ")},
      {"empty",               "",                                   QString()},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shiftJisToDisplay(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace vemu::app
