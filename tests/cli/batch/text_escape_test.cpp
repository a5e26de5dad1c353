/*
 * Runs one table of texts through both report encoders, csvField and jsonString, so each row shows
 * how the two treat the same bytes.
 */
#include "batch/text_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace vemu::cli {
namespace {

TEST(ReportText, CsvFieldsAndJsonStrings) {
  // clang-format off
  const struct { const char* name; std::string text; std::string csv; std::string json; } cases[] = {
    // name               text                   csv                      json
    {"plain",             "a b.suf",             "a b.suf",               "\"a b.suf\""},
    {"comma and quote",   "a,\"b\"",             "\"a,\"\"b\"\"\"",       "\"a,\\\"b\\\"\""},
    {"line breaks",       "a\r\nb",              "\"a\r\nb\"",            "\"a\\u000d\\u000ab\""},
    {"backslash, DEL",    "a\\b\x7f",            "a\\b\x7f",              "\"a\\\\b\\u007f\""},
    {"valid UTF-8",       "\xe5\xbd\xa2.suf",    "\xe5\xbd\xa2.suf",      "\"\xe5\xbd\xa2.suf\""},
    {"invalid bytes",     "\xff\x82\xa0",        "\xff\x82\xa0",          "\"\\u00ff\\u0082\\u00a0\""},
    {"cut sequence",      "\xe5\xbd",            "\xe5\xbd",              "\"\\u00e5\\u00bd\""},
    {"overlong, NUL",     std::string("\xc0\x80\0", 3), std::string("\xc0\x80\0", 3), "\"\\u00c0\\u0080\\u0000\""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detail::csvField(c.text), c.csv);
    EXPECT_EQ(detail::jsonString(c.text), c.json);
  }
}

}  // namespace
}  // namespace vemu::cli
