#pragma once

// The language the converter speaks to its user, and how it is chosen.

#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

namespace vemu::app {

enum class Language { kJapanese, kEnglish };

// Reads one environment variable: its value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The language the locale variables ask for, read in the usual order:
// LANGUAGE (a colon list; its first entry), LC_ALL, LC_MESSAGES, LANG; the
// first that is set and non-empty decides. "ja", "ja_JP", "ja_JP.UTF-8",
// "ja_JP.eucJP", ... give kJapanese; any other language gives kEnglish;
// "C", "C.UTF-8", "C.utf8", "POSIX" or nothing set give nullopt (no
// language: the window then keeps its designed Japanese, vemu-cli speaks
// English). Reads the variables through `lookup` (tests pass their own);
// never calls setlocale, so it works whether or not the locale is installed.
[[nodiscard]] std::optional<Language> languageFromEnvironment(
    const EnvironmentLookup& lookup = [](const char* name) -> const char* {
      return std::getenv(name);
    });

// "ja" gives kJapanese, "en" kEnglish, anything else nullopt (for --lang).
[[nodiscard]] std::optional<Language> parseLanguageName(std::string_view name);

}  // namespace vemu::app
