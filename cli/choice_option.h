#pragma once

// An option whose value is one word of a few, as several commands take:
// checked against them, and shown in the help as "a|b|c".

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <string>
#include <vector>

namespace vemu::cli {

// Adds the option `names` ("-s,--long" as CLI11 takes them) to `command`,
// read into `value`, which must be one of `choices`.
inline CLI::Option* addChoiceOption(CLI::App& command, const std::string& names, std::string& value,
                                    const std::string& help,
                                    std::initializer_list<const char*> choices) {
  std::vector<std::string> words(choices.begin(), choices.end());
  std::string typeName;
  for (const std::string& word : words) typeName += (typeName.empty() ? "" : "|") + word;
  return command.add_option(names, value, help)->check(CLI::IsMember(words))->type_name(typeName);
}

}  // namespace vemu::cli
