/*
 * Looks up a text by id and language and puts the arguments in place of %1 to %9.
 */
#include "core/texts.h"

#include "texts_tables.h"

namespace vemu::app {

std::string_view textPattern(TextId id, Language language) {
  return language == Language::kJapanese ? detail::japaneseText(id) : detail::englishText(id);
}

// Inserted arguments are not scanned again, so a path containing "%1" stays as written. A
// placeholder without an argument is left standing: "%2" with one argument remains "%2". "%10" is
// read as %1 followed by a 0.
std::string fillText(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
  std::string filled;
  filled.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
        pattern[i + 1] <= '9') {
      const auto number = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (number < arguments.size()) {
        filled += *(arguments.begin() + number);
        ++i;
        continue;
      }
    }
    filled += pattern[i];
  }
  return filled;
}

std::string text(TextId id, Language language, std::initializer_list<std::string_view> arguments) {
  return fillText(textPattern(id, language), arguments);
}

}  // namespace vemu::app
