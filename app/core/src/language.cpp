/*
 * Picks the interface language from locale variables or from an explicit name. An empty result
 * means no choice was expressed, which leaves the default to the caller.
 */
#include "core/language.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vemu::app {
namespace {

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  // Taking the byte as unsigned char matters: std::tolower is undefined for negative values other
  // than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// A locale name is language[_territory][.codeset][@modifier]; only the
// language counts.
std::optional<Language> languageOfLocale(std::string_view locale) {
  // "ja_JP.UTF-8" gives "ja"; without a separator the whole name is kept.
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
  const std::string name = lowerAscii(language);
  if (name.empty() || name == "c" || name == "posix") return std::nullopt;
  if (name == "ja" || name == "japanese") return Language::kJapanese;
  return Language::kEnglish;
}

}  // namespace

std::optional<Language> languageFromEnvironment(const EnvironmentLookup& lookup) {
  if (const char* list = lookup("LANGUAGE"); list != nullptr) {
    // A priority list such as "ja:en"; an empty entry is skipped as gettext does.
    std::string_view rest(list);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      // The first non-empty entry decides alone: "de:ja" gives English, and "C" gives no language
      // without trying the variables below.
      if (!entry.empty()) return languageOfLocale(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = lookup(name);
    // A variable set to an empty string counts as unset, so the next one is tried.
    if (value != nullptr && *value != '\0') return languageOfLocale(value);
  }
  return std::nullopt;
}

std::optional<Language> parseLanguageName(std::string_view name) {
  if (name == "ja") return Language::kJapanese;
  if (name == "en") return Language::kEnglish;
  return std::nullopt;
}

}  // namespace vemu::app
