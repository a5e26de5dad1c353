#include "core/texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vemu::app {
namespace {

TEST(FillText, EachPlaceholderOnceInOnePass) {
  struct Case {
    const char* name;
    const char* pattern;
    std::vector<std::string> arguments;
    const char* filled;
  };
  // clang-format off
  const Case cases[] = {
    // name                         pattern          arguments        filled
    {"in order of number",          "%2 then %1",    {"a", "b"},      "b then a"},
    {"used twice",                  "%1/%1",         {"x"},           "x/x"},
    {"argument holds a placeholder", "「%1」%2",      {"%2", "b"},     "「%2」b"},
    {"beyond the arguments",        "%1 %3",         {"a"},           "a %3"},
    {"no placeholder",              "100% %0 %a %",  {"x"},           "100% %0 %a %"},
    {"empty argument",              "[%1]",          {""},            "[]"},
    {"bytes as they are",           "'%1'",          {"\x83\x65\n"},  "'\x83\x65\n'"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.arguments.size() == 1) {
      EXPECT_EQ(fillText(c.pattern, {c.arguments[0]}), c.filled);
    } else {
      EXPECT_EQ(fillText(c.pattern, {c.arguments[0], c.arguments[1]}), c.filled);
    }
  }
}

std::set<char> placeholders(std::string_view pattern) {
  std::set<char> numbers;
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] == '%' && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      numbers.insert(pattern[i + 1]);
    }
  }
  return numbers;
}

// Every id has its English text, and a Japanese one that has it takes the
// same arguments: a translation that drops one would lose a path or a cause.
TEST(Texts, BothLanguagesTakeTheSameArguments) {
  const int count = static_cast<int>(TextId::kCount);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const auto id = static_cast<TextId>(i);
    const std::string_view en = textPattern(id, Language::kEnglish);
    const std::string_view ja = textPattern(id, Language::kJapanese);
    EXPECT_FALSE(en.empty());
    if (!ja.empty()) {
      EXPECT_EQ(placeholders(ja), placeholders(en)) << ja << " / " << en;
    }
  }
}

}  // namespace
}  // namespace vemu::app
