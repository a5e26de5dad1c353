#include "convert_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <fstream>
#include <iostream>

#include "batch/plan.h"
#include "cli_support.h"
#include "convert_batch.h"
#include "convert_file.h"
#include "file_result.h"
#include "output_target.h"

namespace vemu::cli {
namespace {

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

// INPUT, -o, --out-dir and --in-place. Returns --out-dir, which the batch's
// options need.
CLI::Option* addConvertTargets(CLI::App* convert, ConvertOptions& options) {
  convert
      ->add_option("INPUT", options.inputs,
                   "Shape file(s) to convert ('-': standard input); with --out-dir also folders, "
                   "whose *.suf files are converted to the same relative paths")
      ->type_name("PATH");
  CLI::Option* outputOption = convert
                                  ->add_option("-o,--output", options.output,
                                               "Output file (one INPUT; '-': standard output)")
                                  ->type_name("OUTPUT");
  CLI::Option* outDirOption =
      convert
          ->add_option("--out-dir", options.outDir,
                       "Write each INPUT under this folder by its file name (the files of a "
                       "folder by their relative path); an input is never overwritten")
          ->type_name("DIR");
  outputOption->excludes(outDirOption);
  convert
      ->add_flag("--in-place", options.inPlace,
                 "Allow -o to name the input file itself (it is then converted in place)")
      ->excludes(outDirOption);
  return outDirOption;
}

// The options of a batch into --out-dir, and how much it says.
void addConvertBatchOptions(CLI::App* convert, CLI::Option* outDirOption, ConvertOptions& options) {
  CLI::Option* filesFromOption =
      convert
          ->add_option("--files-from", options.filesFrom,
                       "Read more inputs from LIST ('-': standard input), one per line; each "
                       "keeps its path under DIR")
          ->type_name("LIST")
          ->needs(outDirOption);
  convert
      ->add_flag("-0,--null", options.nulSeparated,
                 "The --files-from list is separated by NUL bytes (find -print0)")
      ->needs(filesFromOption);
  convert
      ->add_option("--base", options.base,
                   "Read the listed paths relative to FOLDER, and keep each under DIR by its "
                   "path relative to FOLDER (an absolute listed path must lie within FOLDER)")
      ->type_name("FOLDER")
      ->needs(filesFromOption);
  convert
      ->add_option("-j,--jobs", options.jobsText,
                   "Convert N files at a time (default: the number of processors)")
      ->type_name("N")
      ->needs(outDirOption);
  CLI::Option* quietOption = convert->add_flag("-q,--quiet", options.quiet,
                                               "Print only the failures: no progress, no summary");
  convert
      ->add_flag("-v,--verbose", options.verbose,
                 "Print one line per converted file: its attributes, vertices, V range and d")
      ->excludes(quietOption);
  convert
      ->add_flag("--sync", options.syncEach,
                 "Make each new output durable on the disk before counting it converted "
                 "(slower); outputs that replace a file always are")
      ->needs(outDirOption);
  convert
      ->add_option("--report", options.reportPath,
                   "Write one record per input to REPORT.csv or REPORT.jsonl")
      ->type_name("REPORT")
      ->needs(outDirOption);
}

// What each file's conversion does and what it writes.
void addConvertSteps(CLI::App* convert, CLI::Option* outDirOption, ConvertOptions& options) {
  convert
      ->add_option("--attr", options.attributes,
                   "Convert only this attribute (exact name, as the file has it or as info "
                   "shows it; repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false);
  convert
      ->add_option("--missing-attr", options.missingAttributesName,
                   "What a batch does with a file that lacks a name given with --attr: fail "
                   "(the default), skip it, or copy it (written as --passes 0 writes it)")
      ->check(CLI::IsMember({"fail", "skip", "copy"}))
      ->type_name("fail|skip|copy")
      ->needs(outDirOption);
  convert
      ->add_option("--passes", options.passesText,
                   "How many times to convert (default 1; 0 = load and save only)")
      ->type_name("N");
  convert
      ->add_option("--to", options.to,
                   "Output format: suf (the default), or an export for today's viewers: glb, "
                   "gltf (with NAME.bin) or obj (with NAME.mtl); without it, -o's extension "
                   "decides")
      ->check(CLI::IsMember({"suf", "glb", "gltf", "obj"}))
      ->type_name("suf|glb|gltf|obj");
  convert
      ->add_option("--texture", options.textureTexts,
                   "Exports: the picture laid on every attribute (IMG), or on one (ATTR=IMG, "
                   "the name as --attr takes it); repeatable. .glb embeds it; .gltf and .obj "
                   "refer to it by its path relative to the output")
      ->type_name("[ATTR=]IMG")
      ->allow_extra_args(false);
  convert->add_flag("--keep-layout", options.keepLayout,
                    "Write the input's own text with only the V numbers that changed rewritten: "
                    "comments, line ends, spacing and every other number stay as they were");
}

}  // namespace

CLI::App* addConvertCommand(CLI::App& app, ConvertOptions& options) {
  CLI::App* convert = app.add_subcommand(
      "convert",
      "Convert the V coordinates of the selected attributes (all by default) and save the "
      "whole shape. By default the range is taken over all attributes, as the window does on "
      "open.");
  CLI::Option* outDirOption = addConvertTargets(convert, options);
  addConvertBatchOptions(convert, outDirOption, options);
  addConvertSteps(convert, outDirOption, options);
  addSphereOptions(*convert, options.sphereTexts);
  return convert;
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

}  // namespace vemu::cli
