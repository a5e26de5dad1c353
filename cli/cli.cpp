/*
 * Turns the argument list into one command run and an exit code. It declares the global options
 * and the commands, catches a mistyped command name, lets CLI11 parse the rest, settles the
 * message language, and then hands over to the command that was parsed. Exceptions that derive
 * from std::exception end as one line on `err` and a failure code.
 */
#include "cli.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <exception>
#include <sstream>

#include "cli_support.h"
#include "convert_command.h"
#include "info_command.h"
#include "picture_commands.h"
#include "vemu_version.h"

namespace vemu::cli {

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The lambda names the return type because getenv gives a char* that is not const.
  return runCli(args, out, err, [](const char* name) -> const char* { return std::getenv(name); });
}

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const app::EnvironmentLookup& environment) {
  try {
    CLI::App app{
        "Converts the texture coordinates (V) of .suf shape files from cylindrical to "
        "spherical mapping.",
        kProgram};
    // Exactly one command is needed; help and version requests end the parse before this is
    // enforced.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string(kProgram) + " " + kVersion,
                         "Print the version and exit");
    // CLI11's own wording, with the tool's name in front of each line.
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
      return std::string(kProgram) + ": " + oneLine(error.what()) + '\n' + usageHint();
    });
    // --lang is global: the commands pass it up, so it may follow them too.
    app.fallthrough();
    std::string languageName;
    app.add_option("--lang", languageName,
                   "Language of the messages about files: ja or en (default: from LANGUAGE, "
                   "LC_ALL, LC_MESSAGES or LANG; English when they name no language)")
        ->check(CLI::IsMember({"ja", "en"}))
        ->type_name("ja|en");
    app.footer(
        "Exit codes: 0 success; 1 a file could not be read, held no object or could not be "
        "written; 2 a usage error, an unknown attribute, a picture format that cannot be "
        "written or a refused plan; 130 a batch interrupted.");

    // The commands are added only after the settings above, because a CLI11 subcommand copies
    // fallthrough from its parent when it is created. Each argument object must outlive the parse,
    // since the options write into it.
    ConvertArguments convertArguments;
    CLI::App* convert = addConvertCommand(app, convertArguments);
    InfoOptions infoOptions;
    CLI::App* info = addInfoCommand(app, infoOptions);
    PreviewOptions previewOptions;
    CLI::App* preview = addPreviewCommand(app, previewOptions);
    TextureOptions textureOptions;
    CLI::App* texture = addTextureCommand(app, textureOptions);

    // A first word that is no command would otherwise be reported as a
    // missing command.
    if (!args.empty() && !args.front().empty() && args.front().front() != '-') {
      // Only the first argument is looked at, and not when it starts with a dash: in "--lang ja
      // convert" the word "ja" is an option's value, so such lines are left to the parser.
      const std::string& word = args.front();
      if (app.get_subcommands([&word](CLI::App* sub) { return sub->check_name(word); }).empty()) {
        return usageError(err, "unknown command '" + word + "'");
      }
    }

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
      app.parse(reversed);
    } catch (const CLI::ParseError& error) {
      std::ostringstream helpOut, errorOut;
      // Help and version requests arrive here as exceptions too. For them exit() fills helpOut and
      // returns 0; for real errors it fills errorOut and returns one of CLI11's own codes, which
      // are all turned into kExitUsage.
      const int code = app.exit(error, helpOut, errorOut);
      out << helpOut.str();
      err << errorOut.str();  // failure_message names the tool already
      return code == 0 ? kExitOk : kExitUsage;
    }

    // An explicit --lang wins over the environment. Its value() relies on the IsMember check
    // above, which has let through only "ja" or "en"; a name added there must also be known to
    // parseLanguageName.
    const app::Language language =
        languageName.empty()
            ? app::languageFromEnvironment(environment).value_or(app::Language::kEnglish)
            : app::parseLanguageName(languageName).value();
    // The language is known only after the parse, so it is copied into the options here, before
    // any command runs; convert takes it as an argument instead.
    infoOptions.language = language;
    previewOptions.language = language;
    textureOptions.language = language;

    if (convert->parsed()) return runConvert(convertArguments, language, out, err);
    if (info->parsed()) return runInfo(infoOptions, out, err);
    if (preview->parsed()) return runPreview(previewOptions, err);
    if (texture->parsed()) return runTexture(textureOptions, err);
    return usageError(err, "a command is required");
  } catch (const std::exception& error) {
    err << kProgram << ": " << oneLine(error.what()) << '\n';
    return kExitFailure;
  }
}

}  // namespace vemu::cli
