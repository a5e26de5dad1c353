#include "cli.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include "batch/plan.h"
#include "cli_support.h"
#include "command_support.h"
#include "convert_batch.h"
#include "core/conversion.h"
#include "core/language.h"
#include "core/messages.h"
#include "core/shape_export.h"
#include "core/shift_jis.h"
#include "core/texts.h"
#include "core/texture_view.h"
#include "export_support.h"
#include "file_result.h"
#include "info_command.h"
#include "keep_layout.h"
#include "output_target.h"
#include "picture_commands.h"
#include "sphere_options.h"
#include "vemu_version.h"
#include "zark/errors.h"
#include "zark/kept_layout.h"
#include "zark/number_text.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"
#include "zark/shape_writer.h"

namespace vemu::cli {
namespace {

namespace fs = std::filesystem;

struct ConvertOptions {
  std::vector<std::string> inputs;
  std::string output;
  std::string outDir;
  std::vector<std::string> attributes;
  std::string missingAttributesName = "fail";  // --missing-attr
  MissingAttributes missingAttributes = MissingAttributes::kFail;
  std::string passesText = "1";
  unsigned passes = 1;
  std::string filesFrom;
  bool nulSeparated = false;
  std::vector<std::string> listed;  // read from --files-from: each keeps its path
  std::string base;                 // --base: the folder the listed paths are relative to
  std::string jobsText;
  bool quiet = false;
  std::string reportPath;
  bool inPlace = false;
  bool syncEach = false;     // a batch makes every output durable, not only those replacing a file
  bool countShapes = false;  // the batch's report records each file's counts
  bool verbose = false;
  bool keepLayout = false;  // the input's own text, only the changed V numbers rewritten
  SphereOptionTexts sphereTexts;
  app::SphereOptions sphere;                // read from sphereTexts before any file
  std::string to;                           // --to: the output format; empty: by -o's extension
  std::vector<std::string> textureTexts;    // --texture, as given
  std::optional<app::ExportFormat> format;  // none: .suf
  std::vector<TextureChoice> textures;
  std::vector<app::ExportPicture> pictures;  // read before any file, one per texture
  std::ostream* standardOutput = nullptr;    // where "-o -" writes
  app::Language language = app::Language::kEnglish;
};

// What a batch says of a file that lacks some of the attributes named, as
// --missing-attr has it skipped or copied.
std::string missingAttributesText(const std::set<std::string>& missing, MissingAttributes mode,
                                  app::Language language) {
  const bool one = missing.size() == 1;
  const app::TextId id = mode == MissingAttributes::kSkip
                             ? (one ? app::TextId::kBatchSkippedMissingAttribute
                                    : app::TextId::kBatchSkippedMissingAttributes)
                             : (one ? app::TextId::kBatchCopiedMissingAttribute
                                    : app::TextId::kBatchCopiedMissingAttributes);
  return app::text(id, language, {unknownNamesText(missing, language)});
}

// What --verbose says of a converted file, e.g. "converted 2 attributes
// ('ocean', 'land'), 1200 vertices, V 0..1, d 2, normalized units".
std::string conversionSummary(const OpenedShape& opened, const app::SphereFit& fit,
                              const ConvertOptions& options) {
  const app::ConversionSummary summary = app::summarizeConversion(opened.rows, opened.index, fit);
  const app::Language language = options.language;
  const std::size_t attributes = summary.attributes.size();
  std::vector<std::string> shown;
  for (const std::string& name : summary.attributes) shown.push_back(app::shiftJisToUtf8(name));
  const std::string names = languageQuotedNames(shown, language);
  const std::string converted =
      attributes == 0   ? app::text(app::TextId::kCliConvertedNoAttribute, language)
      : attributes == 1 ? app::text(app::TextId::kCliConvertedOneAttribute, language, {names})
                        : app::text(app::TextId::kCliConvertedAttributes, language,
                                    {std::to_string(attributes), names});
  const std::string visited =
      summary.vertices == 1
          ? app::text(app::TextId::kCliOneVertex, language)
          : app::text(app::TextId::kCliVertices, language, {std::to_string(summary.vertices)});
  const std::string vMin = NumberText(summary.vMin, '.');
  const std::string vMax = NumberText(summary.vMax, '.');
  const std::string d = NumberText(summary.d, '.');
  std::string line =
      app::text(summary.fromPoles ? app::TextId::kCliSummaryPoles : app::TextId::kCliSummary,
                language, {converted, visited, vMin, vMax, d});
  line += app::text(!summary.units ? app::TextId::kCliSummaryNoUv
                    : summary.units == app::UvUnits::kNormalized
                        ? app::TextId::kCliSummaryNormalizedUnits
                        : app::TextId::kCliSummaryTexelUnits,
                    language);
  if (summary.fromPoles && summary.outsidePoles == 1) {
    line += app::text(app::TextId::kCliSummaryOneOutsidePoles, language);
  } else if (summary.fromPoles && summary.outsidePoles > 1) {
    line += app::text(app::TextId::kCliSummaryOutsidePoles, language,
                      {std::to_string(summary.outsidePoles)});
  }
  if (options.passes != 1) {
    line += app::text(app::TextId::kCliSummaryPasses, language, {std::to_string(options.passes)});
  }
  return options.keepLayout ? app::text(app::TextId::kCliSummaryKeptLayout, language, {line})
                            : line;
}

// What a conversion of attributes without U and V says in place of its
// summary: that nothing changed.
std::string nothingToConvertText(const OpenedShape& opened, app::Language language) {
  std::vector<std::string> shown;
  for (std::size_t r = 0; r < opened.rows.rowCount() && r < opened.index.size(); ++r) {
    if (opened.rows.isRowSelected(r)) {
      shown.push_back(app::shiftJisToUtf8(opened.index[r]->Name));
    }
  }
  const std::string names = languageQuotedNames(shown, language);
  return shown.empty() ? app::text(app::TextId::kCliNothingToConvertNoAttribute, language)
         : shown.size() == 1
             ? app::text(app::TextId::kCliNothingToConvertOneAttribute, language, {names})
             : app::text(app::TextId::kCliNothingToConvertAttributes, language, {names});
}

// --keep-layout: the converted model written as the text of its input, with
// only the V numbers that changed written anew, to `target` as the default
// text would be. A failure to read the input again is about the input; a
// failure to write, about the output.
FileResult writeKeepingLayout(const KeptLayoutInput& kept, const TZARK_Object* shape,
                              const std::string& input, const std::string& output,
                              const OutputTarget& target, const ConvertOptions& options,
                              SaveGroup* group, std::size_t tag) {
  const app::Language language = options.language;
  KeptLayoutResult copied;
  const auto inputFailure = [&](KeptOutput where) {
    return failure(kExitFailure, input, keptLayoutFailureText(copied, language, where, output));
  };
  if (target.kind == OutputTarget::Kind::kStandardOutput && options.standardOutput != nullptr) {
    std::ostream& out = *options.standardOutput;
    StreamSink sink(out);
    if (writeKeptLayoutText(kept, shape, sink, copied) && out.flush()) return {};
    if (copied.problem != KeptLayoutProblem::kNone) {
      return inputFailure(KeptOutput::kStandardOutput);
    }
    return failure(kExitFailure, output,
                   app::text(app::TextId::kCliCannotWriteStandardOutput, language));
  }
  if (target.kind != OutputTarget::Kind::kFile) {
    const int error = writeKeptLayoutStream(target, output, kept, shape, copied);
    if (error == 0) return {};
    if (copied.problem != KeptLayoutProblem::kNone) return inputFailure(KeptOutput::kStream);
    return failure(
        kExitFailure, output,
        app::text(app::TextId::kCliCannotWriteStream, language, {vemu::systemErrorText(error)}));
  }
  SaveFailure why;
  if (group != nullptr ? addKeptLayout(*group, tag, output, kept, shape, why, copied)
                       : saveKeptLayout(output, kept, shape, why, copied)) {
    return {};
  }
  if (copied.problem != KeptLayoutProblem::kNone) return inputFailure(KeptOutput::kFile);
  return failure(kExitFailure, output, app::saveFailureTextForCli(why, language));
}

// With a `group`, a converted file's output waits in it, tagged `tag`, for
// the group's commit. `readFrom`, when given, is read in place of `input`.
FileResult convertFile(const std::string& input, const std::string& output,
                       const ConvertOptions& options, SaveGroup* group = nullptr,
                       std::size_t tag = 0, const std::string& readFrom = {}) {
  return catchErrors(input, options.language, [&] {
    // --keep-layout: the load notes where each V stands, and the input is
    // read again to be copied.
    std::optional<KeptLayoutInput> kept;
    if (options.keepLayout) {
      kept.emplace(KeptLayoutInput::file(readFrom.empty() ? readablePath(input) : readFrom));
      if (kept->error() != 0) {
        return failure(kExitFailure, input, keptStreamFailureText(kept->error(), options.language));
      }
    }
    OpenedShape opened;
    FileResult result;
    {
      std::optional<KeptLayoutRecording> recording;
      if (kept) recording.emplace(*kept);
      result = openShape(input, options.attributes, options.language, opened,
                         options.missingAttributes, kept ? kept->loadPath() : readFrom);
    }
    if (result.code != kExitOk) return result;
    // A walk over every vertex: only a batch, whose report lists the counts, pays for it.
    if (options.countShapes) result.counts = countShape(opened.shape.get());
    // Whatever can fail is done before the output is written: a file reported
    // failed is never on disk, and one written is reported converted (or copied).
    const app::SphereFit fit =
        app::fitSphere(opened.rows, opened.index, opened.range, options.sphere);
    unsigned passes = options.passes;
    if (!opened.missing.empty()) {
      result.message =
          missingAttributesText(opened.missing, options.missingAttributes, options.language);
      if (options.verbose) result.summary = result.message;
      if (options.missingAttributes == MissingAttributes::kSkip) {
        result.outcome = FileOutcome::kSkipped;
        return result;
      }
      // Written as --passes 0 writes it: the same format as the converted
      // files beside it, with no V changed.
      result.outcome = FileOutcome::kCopied;
      passes = 0;
    } else if (passes > 0 && !app::selectionCarriesUV(opened.rows, opened.index)) {
      // Said without -v too: the run asked for a conversion and got none.
      if (!options.quiet) result.summary = nothingToConvertText(opened, options.language);
    } else {
      if (options.verbose) result.summary = conversionSummary(opened, fit, options);
      if (passes > 0 && options.sphereTexts.extent.empty()) {
        result.hint = classicExtentHint(fit, options.language);
        result.hintNamesRangeSelected = !result.hint.empty() && fit.narrowerSelection.has_value();
      }
    }
    // A batch's outputs are files it makes in its folder.
    const OutputTarget target = group == nullptr ? outputTargetOf(output) : OutputTarget{};
    if (target.kind == OutputTarget::Kind::kSocket) {
      return failure(kExitFailure, output,
                     app::text(app::TextId::kCliOutputIsSocket, options.language));
    }
    if (options.format) {
      const ExportSetup setup{.format = *options.format,
                              .textures = &options.textures,
                              .pictures = &options.pictures,
                              .language = options.language,
                              .verbose = options.verbose,
                              .standardOutput = options.standardOutput};
      FileResult exported =
          exportFile(opened, fit, passes, input, output, target, setup, group, tag);
      if (exported.code != kExitOk) return exported;
      if (options.verbose) result.summary += exported.summary;
    } else if (kept) {
      app::convertSelected(opened.rows, opened.index, fit.sphere, passes);
      FileResult written =
          writeKeepingLayout(*kept, opened.shape.get(), input, output, target, options, group, tag);
      if (written.code != kExitOk) return written;
    } else if (target.kind == OutputTarget::Kind::kStandardOutput &&
               options.standardOutput != nullptr) {
      app::convertSelected(opened.rows, opened.index, fit.sphere, passes);
      std::ostream& out = *options.standardOutput;
      StreamSink sink(out);
      if (!vemu::writeShapeText(opened.shape.get(), sink) || !out.flush()) {
        return failure(kExitFailure, output,
                       app::text(app::TextId::kCliCannotWriteStandardOutput, options.language));
      }
    } else if (target.kind != OutputTarget::Kind::kFile) {
      // A stream takes the text as it comes, as standard output does: there
      // is no file to replace whole.
      app::convertSelected(opened.rows, opened.index, fit.sphere, passes);
      if (const int error = writeShapeStream(target, output, opened.shape.get()); error != 0) {
        return failure(kExitFailure, output,
                       app::text(app::TextId::kCliCannotWriteStream, options.language,
                                 {vemu::systemErrorText(error)}));
      }
    } else {
      SaveFailure why;
      if (!app::convertAndSave(output, opened.shape.get(), opened.rows, opened.index, fit.sphere,
                               passes, why, app::OnSaveFailure::kKeep, group, tag)) {
        return failure(kExitFailure, output, app::saveFailureTextForCli(why, options.language));
      }
    }
    return result;
  });
}

// A batch's report lists each file's counts, which cost a walk over every
// vertex: only a batch counts them.
int runBatch(ConvertOptions& options, std::ostream& err) {
  options.countShapes = true;
  options.missingAttributes = options.missingAttributesName == "skip"   ? MissingAttributes::kSkip
                              : options.missingAttributesName == "copy" ? MissingAttributes::kCopy
                                                                        : MissingAttributes::kFail;
  ConvertBatchRequest request;
  request.inputs = options.inputs;
  request.listed = options.listed;
  request.base = options.base;
  request.hasInputList = !options.filesFrom.empty();
  request.outDir = options.outDir;
  if (options.format) {
    request.outputExtension = options.format == app::ExportFormat::kGlb    ? ".glb"
                              : options.format == app::ExportFormat::kGltf ? ".gltf"
                                                                           : ".obj";
  }
  request.jobsText = options.jobsText;
  request.reportPath = options.reportPath;
  request.quiet = options.quiet;
  request.syncEach = options.syncEach;
  request.language = options.language;
  return runConvertBatch(
      request,
      [&options](const std::string& input, const std::string& output, SaveGroup& group,
                 std::size_t tag) {
        const HeldInput held(input, options.language);
        if (held.failure().code != kExitOk) return held.failure();
        return convertFile(input, output, options, &group, tag, held.readPath());
      },
      err);
}

// The pictures of --texture, read once before any input: one that cannot be
// read stops the command before anything is written.
int loadPictures(ConvertOptions& options, std::ostream& err) {
  if (!options.format) return kExitOk;
  options.textures = parseTextureChoices(options.textureTexts);
  for (const TextureChoice& choice : options.textures) {
    if (overwritesFile(options.output, choice.path)) {
      return usageError(err, "-o: '" + options.output + "' is a texture picture; nothing written");
    }
  }
  return reportResult(err, loadExportPictures(options.textures, *options.format, options.language,
                                              options.pictures));
}

int runConvert(ConvertOptions& options, std::ostream& out, std::ostream& err) {
  options.standardOutput = &out;
  if (!parseWholeNumber(options.passesText, options.passes)) {
    return usageError(err,
                      "--passes: '" + options.passesText + "' is not a whole number of 0 or more");
  }
  if (std::string error; !parseSphereOptions(options.sphereTexts, options.sphere, error)) {
    return usageError(err, error);
  }
  if (!options.filesFrom.empty()) {
    const bool fromStdin = options.filesFrom == "-";
    std::ifstream file;
    errno = 0;
    if (!fromStdin) file.open(options.filesFrom, std::ios::binary);
    std::istream& list = fromStdin ? std::cin : file;
    if ((!fromStdin && !file.is_open()) ||
        !readInputList(list, options.nulSeparated ? '\0' : '\n', options.listed)) {
      return usageError(err,
                        "--files-from: cannot read '" + options.filesFrom + "'" + becauseOf(errno));
    }
  }
  if (std::string error = exportFormatOf(options.to, options.output, options.format);
      !error.empty()) {
    return usageError(err, error);
  }
  if (!options.format) {
    if (!options.textureTexts.empty()) {
      return usageError(err, "--texture: applies to .glb, .gltf and .obj outputs (see --to)");
    }
  } else {
    if (options.keepLayout) {
      return usageError(err, "--keep-layout: applies to .suf output only; nothing converted");
    }
    const OutputTarget::Kind kind =
        options.output.empty() ? OutputTarget::Kind::kFile : outputTargetOf(options.output).kind;
    if (options.format != app::ExportFormat::kGlb && kind != OutputTarget::Kind::kFile &&
        kind != OutputTarget::Kind::kStandardError) {
      return usageError(err, "-o: '" + options.output + "' is a stream, and a ." + options.to +
                                 " export is several files; nothing converted (--to glb writes " +
                                 "one file)");
    }
  }
  if (!options.outDir.empty()) {
    if (const int code = loadPictures(options, err); code != kExitOk) return code;
    return runBatch(options, err);
  }
  if (options.inputs.empty()) return usageError(err, "convert: INPUT is required");
  if (options.output.empty()) {
    return usageError(err, "convert: -o OUTPUT (or --out-dir DIR) is required");
  }
  if (options.inputs.size() != 1) {
    return usageError(err, "convert: -o takes one INPUT; use --out-dir DIR for several");
  }
  // Converting a file onto itself twice converts it twice; only on request.
  if (!options.inPlace && overwritesFile(options.output, options.inputs.front())) {
    return usageError(err, "-o: '" + options.output + "' is the input file; nothing converted (" +
                               "--in-place allows it)");
  }
  // Standard error carries the tool's own messages: a converted file there
  // would be mixed with them.
  if (outputTargetOf(options.output).kind == OutputTarget::Kind::kStandardError) {
    return usageError(err, "-o: '" + options.output +
                               "' is standard error, where vemu-cli reports; nothing converted " +
                               "(-o - writes to standard output)");
  }
  // The file written beside a .gltf or .obj must not replace what is read.
  if (options.format) {
    const std::string companion = app::companionPathOf(options.output, *options.format);
    if (!companion.empty() && overwritesFile(companion, options.inputs.front())) {
      return usageError(err, "-o: '" + companion + "', written beside '" + options.output +
                                 "', is the input file; nothing converted");
    }
  }
  if (const int code = loadPictures(options, err); code != kExitOk) return code;
  const FileResult result = convertFile(options.inputs.front(), options.output, options);
  if (result.code == kExitOk && !result.summary.empty()) {
    report(err, options.inputs.front(), result.summary);
  }
  if (result.code == kExitOk && !result.hint.empty() && !options.quiet) {
    report(err, options.inputs.front(), result.hint);
  }
  return reportResult(err, result);
}

// --extent, --range, --poles and --uv-units, as convert and texture both take them.
void addSphereOptions(CLI::App& command, SphereOptionTexts& texts) {
  CLI::Option* extent =
      command
          .add_option("--extent", texts.extent,
                      "Which part of the V range the sphere spans: classic, d = (VMax - VMin) + 1 "
                      "(for V in texel units; the default), range, d = VMax - VMin (VMin and "
                      "VMax the poles), or auto: range for normalized V, classic for texels")
          ->check(CLI::IsMember({"classic", "range", "auto"}))
          ->type_name("classic|range|auto");
  CLI::Option* range =
      command
          .add_option("--range", texts.range,
                      "Which vertices give the V range: file (the default: every attribute, "
                      "as the window does), or selected: only the converted attributes' "
                      "primitives that carry U and V")
          ->check(CLI::IsMember({"file", "selected"}))
          ->type_name("file|selected");
  command
      .add_option("--poles", texts.poles,
                  "The V of the sphere's bottom and top pole (d = VMAX - VMIN), instead of "
                  "--extent and --range; a V outside them goes to the nearest pole")
      ->type_name("VMIN:VMAX")
      ->excludes(extent)
      ->excludes(range);
  command
      .add_option("--uv-units", texts.uvUnits,
                  "Units of U and V: auto (the default: as detected from the V of the vertices "
                  "that give the range), normalized (0..1 spans the picture) or texels (one unit "
                  "is one pixel of the picture); --extent auto follows them")
      ->check(CLI::IsMember({"auto", "normalized", "texels"}))
      ->type_name("auto|normalized|texels");
}

// INPUT, -o IMAGE and --attr, as every command that draws a picture takes them.
void addPictureOptions(CLI::App& command, std::string& input, std::string& output,
                       std::vector<std::string>& attributes, const char* attributeHelp) {
  command.add_option("INPUT", input, "Shape file ('-': standard input)")
      ->required()
      ->type_name("FILE");
  command
      .add_option("-o,--output", output,
                  "Picture to write; its extension gives the format (none: PNG; '-': "
                  "standard output, as PNG)")
      ->required()
      ->type_name("IMAGE");
  command.add_option("--attr", attributes, attributeHelp)
      ->type_name("NAME")
      ->allow_extra_args(false);
}

}  // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return runCli(args, out, err, [](const char* name) -> const char* { return std::getenv(name); });
}

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const app::EnvironmentLookup& environment) {
  try {
    CLI::App app{
        "Converts the texture coordinates (V) of .suf shape files from cylindrical to "
        "spherical mapping.",
        kProgram};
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

    ConvertOptions convertOptions;
    CLI::App* convert = app.add_subcommand(
        "convert",
        "Convert the V coordinates of the selected attributes (all by default) and save the "
        "whole shape. By default the range is taken over all attributes, as the window does on "
        "open.");
    convert
        ->add_option("INPUT", convertOptions.inputs,
                     "Shape file(s) to convert ('-': standard input); with --out-dir also folders, "
                     "whose *.suf files are converted to the same relative paths")
        ->type_name("PATH");
    CLI::Option* outputOption = convert
                                    ->add_option("-o,--output", convertOptions.output,
                                                 "Output file (one INPUT; '-': standard output)")
                                    ->type_name("OUTPUT");
    CLI::Option* outDirOption =
        convert
            ->add_option("--out-dir", convertOptions.outDir,
                         "Write each INPUT under this folder by its file name (the files of a "
                         "folder by their relative path); an input is never overwritten")
            ->type_name("DIR");
    outputOption->excludes(outDirOption);
    convert
        ->add_flag("--in-place", convertOptions.inPlace,
                   "Allow -o to name the input file itself (it is then converted in place)")
        ->excludes(outDirOption);
    CLI::Option* filesFromOption =
        convert
            ->add_option("--files-from", convertOptions.filesFrom,
                         "Read more inputs from LIST ('-': standard input), one per line; each "
                         "keeps its path under DIR")
            ->type_name("LIST")
            ->needs(outDirOption);
    convert
        ->add_flag("-0,--null", convertOptions.nulSeparated,
                   "The --files-from list is separated by NUL bytes (find -print0)")
        ->needs(filesFromOption);
    convert
        ->add_option("--base", convertOptions.base,
                     "Read the listed paths relative to FOLDER, and keep each under DIR by its "
                     "path relative to FOLDER (an absolute listed path must lie within FOLDER)")
        ->type_name("FOLDER")
        ->needs(filesFromOption);
    convert
        ->add_option("-j,--jobs", convertOptions.jobsText,
                     "Convert N files at a time (default: the number of processors)")
        ->type_name("N")
        ->needs(outDirOption);
    CLI::Option* quietOption = convert->add_flag(
        "-q,--quiet", convertOptions.quiet, "Print only the failures: no progress, no summary");
    convert
        ->add_flag("-v,--verbose", convertOptions.verbose,
                   "Print one line per converted file: its attributes, vertices, V range and d")
        ->excludes(quietOption);
    convert
        ->add_flag("--sync", convertOptions.syncEach,
                   "Make each new output durable on the disk before counting it converted "
                   "(slower); outputs that replace a file always are")
        ->needs(outDirOption);
    convert
        ->add_option("--report", convertOptions.reportPath,
                     "Write one record per input to REPORT.csv or REPORT.jsonl")
        ->type_name("REPORT")
        ->needs(outDirOption);
    convert
        ->add_option("--attr", convertOptions.attributes,
                     "Convert only this attribute (exact name, as the file has it or as info "
                     "shows it; repeatable)")
        ->type_name("NAME")
        ->allow_extra_args(false);
    convert
        ->add_option("--missing-attr", convertOptions.missingAttributesName,
                     "What a batch does with a file that lacks a name given with --attr: fail "
                     "(the default), skip it, or copy it (written as --passes 0 writes it)")
        ->check(CLI::IsMember({"fail", "skip", "copy"}))
        ->type_name("fail|skip|copy")
        ->needs(outDirOption);
    convert
        ->add_option("--passes", convertOptions.passesText,
                     "How many times to convert (default 1; 0 = load and save only)")
        ->type_name("N");
    convert
        ->add_option("--to", convertOptions.to,
                     "Output format: suf (the default), or an export for today's viewers: glb, "
                     "gltf (with NAME.bin) or obj (with NAME.mtl); without it, -o's extension "
                     "decides")
        ->check(CLI::IsMember({"suf", "glb", "gltf", "obj"}))
        ->type_name("suf|glb|gltf|obj");
    convert
        ->add_option("--texture", convertOptions.textureTexts,
                     "Exports: the picture laid on every attribute (IMG), or on one (ATTR=IMG, "
                     "the name as --attr takes it); repeatable. .glb embeds it; .gltf and .obj "
                     "refer to it by its path relative to the output")
        ->type_name("[ATTR=]IMG")
        ->allow_extra_args(false);
    convert->add_flag("--keep-layout", convertOptions.keepLayout,
                      "Write the input's own text with only the V numbers that changed rewritten: "
                      "comments, line ends, spacing and every other number stay as they were");

    addSphereOptions(*convert, convertOptions.sphereTexts);

    InfoOptions infoOptions;
    CLI::App* info = app.add_subcommand(
        "info", "Print the counts, the attributes in list order and the UV range of a file");
    info->add_option("INPUT", infoOptions.input, "Shape file ('-': standard input)")
        ->required()
        ->type_name("FILE");
    info->add_flag("--json", infoOptions.json,
                   "Print one JSON object: the counts, each attribute's name, primitives, "
                   "vertices, U/V presence and range, and the file's range");

    PreviewOptions previewOptions;
    CLI::App* preview = app.add_subcommand(
        "preview",
        "Draw the XY, XZ and YZ views of the selected attributes (all by default) as the "
        "window shows them, into a picture (PNG, JPEG, BMP, ... by the extension of IMAGE)");
    addPictureOptions(*preview, previewOptions.input, previewOptions.output,
                      previewOptions.attributes,
                      "Draw only this attribute (exact name; repeatable)");

    TextureOptions textureOptions;
    CLI::App* texture = app.add_subcommand(
        "texture",
        "Draw the selected attributes (all by default) textured, before (left) and after "
        "(right) the conversion that convert with the same options does, into a picture of 2N x N "
        "pixels (PNG, JPEG, BMP, ... by the extension of IMAGE)");
    addPictureOptions(*texture, textureOptions.input, textureOptions.output,
                      textureOptions.attributes,
                      "Draw and convert only this attribute (exact name; repeatable)");
    texture
        ->add_option("--texture", textureOptions.texture,
                     "Picture to lay on the shape (default: a built-in latitude/longitude grid)")
        ->type_name("IMG");
    texture
        ->add_option("--view", textureOptions.view,
                     "xy, xz (default) or yz as the previews, or uv: the UV layout")
        ->check(CLI::IsMember({"xy", "xz", "yz", "uv"}))
        ->type_name("VIEW");
    texture->add_option("--yaw", textureOptions.yaw, "Turn about the vertical axis, in degrees")
        ->check(CLI::Range(-1e6, 1e6))
        ->type_name("DEG");
    texture
        ->add_option("--pitch", textureOptions.pitch, "Then tilt the top towards you, in degrees")
        ->check(CLI::Range(-1e6, 1e6))
        ->type_name("DEG");
    texture
        ->add_option("--size", textureOptions.size,
                     "Height N of the picture (default 512, at most 4096)")
        ->check(CLI::Range(1, 4096))
        ->type_name("N");
    texture->add_flag("--smooth", textureOptions.smooth, "Bilinear texture filtering");
    addSphereOptions(*texture, textureOptions.sphereTexts);

    // A first word that is no command would otherwise be reported as a
    // missing command.
    if (!args.empty() && !args.front().empty() && args.front().front() != '-') {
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
      const int code = app.exit(error, helpOut, errorOut);
      out << helpOut.str();
      err << errorOut.str();  // failure_message names the tool already
      return code == 0 ? kExitOk : kExitUsage;
    }

    const app::Language language =
        languageName.empty()
            ? app::languageFromEnvironment(environment).value_or(app::Language::kEnglish)
            : app::parseLanguageName(languageName).value();
    convertOptions.language = language;
    infoOptions.language = language;
    previewOptions.language = language;
    textureOptions.language = language;

    if (convert->parsed()) return runConvert(convertOptions, out, err);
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
