/*
 * Builds the convert command on CLI11 and runs what was parsed. addConvertCommand binds the
 * options to fields of one ConvertArguments, which the parse fills later, so that object has to
 * outlive the parse. Its helpers share the --out-dir option, on which the batch options depend.
 * runConvert follows the parse: it has readConvertRequest check the texts into a ConvertRequest,
 * hands that to convertFiles for a batch or to convertFile for one file, and returns the exit
 * code.
 */
#include "convert_command.h"

#include <CLI/CLI.hpp>

#include "choice_option.h"
#include "cli_support.h"
#include "convert_batch.h"
#include "convert_file.h"
#include "file_result.h"

namespace vemu::cli {
namespace {

// INPUT, -o, --out-dir and --in-place. Returns --out-dir, which the batch's
// options need.
CLI::Option* addConvertTargets(CLI::App* convert, ConvertArguments& arguments) {
  // INPUT is not marked as required: a batch may take all its inputs from --files-from, so
  // readSingle and readBatch each decide whether an empty list is an error.
  convert
      ->add_option("INPUT", arguments.inputs,
                   "Shape file(s) to convert ('-': standard input); with --out-dir also folders, "
                   "whose *.suf files are converted to the same relative paths")
      ->type_name("PATH");
  CLI::Option* outputOption = convert
                                  ->add_option("-o,--output", arguments.output,
                                               "Output file (one INPUT; '-': standard output)")
                                  ->type_name("OUTPUT");
  CLI::Option* outDirOption =
      convert
          ->add_option("--out-dir", arguments.outDir,
                       "Write each INPUT under this folder by its file name (the files of a "
                       "folder by their relative path); an input is never overwritten")
          ->type_name("DIR");
  // excludes() works both ways in CLI11: -o together with --out-dir fails the parse in either
  // order, so a request is read with at most one of them given.
  outputOption->excludes(outDirOption);
  // Barred with --out-dir because readBatch does not look at inPlace; it is readSingle that lets
  // the flag lift its check of -o against the input.
  convert
      ->add_flag("--in-place", arguments.inPlace,
                 "Allow -o to name the input file itself (it is then converted in place)")
      ->excludes(outDirOption);
  return outDirOption;
}

// The options of a batch into --out-dir, and how much it says.
void addConvertBatchOptions(CLI::App* convert, CLI::Option* outDirOption,
                            ConvertArguments& arguments) {
  // needs() forms a chain: --null and --base need --files-from, which needs --out-dir. A list
  // without a folder to write into is thus refused during the parse.
  CLI::Option* filesFromOption =
      convert
          ->add_option("--files-from", arguments.filesFrom,
                       "Read more inputs from LIST ('-': standard input), one per line; each "
                       "keeps its path under DIR")
          ->type_name("LIST")
          ->needs(outDirOption);
  convert
      ->add_flag("-0,--null", arguments.nulSeparated,
                 "The --files-from list is separated by NUL bytes (find -print0)")
      ->needs(filesFromOption);
  convert
      ->add_option("--base", arguments.base,
                   "Read the listed paths relative to FOLDER, and keep each under DIR by its "
                   "path relative to FOLDER (an absolute listed path must lie within FOLDER)")
      ->type_name("FOLDER")
      ->needs(filesFromOption);
  // Kept as text: readBatch takes an empty text as the number of processors, and refuses `0` or
  // `two` with a usage error of its own.
  convert
      ->add_option("-j,--jobs", arguments.jobs,
                   "Convert N files at a time (default: the number of processors)")
      ->type_name("N")
      ->needs(outDirOption);
  // --quiet and --verbose do not need --out-dir, since they serve a single file too: there --quiet
  // drops the hint in runConvert.
  CLI::Option* quietOption = convert->add_flag("-q,--quiet", arguments.quiet,
                                               "Print only the failures: no progress, no summary");
  convert
      ->add_flag("-v,--verbose", arguments.verbose,
                 "Print one line per converted file: its attributes, vertices, V range and d")
      ->excludes(quietOption);
  convert
      ->add_flag("--sync", arguments.syncEach,
                 "Make each new output durable on the disk before counting it converted "
                 "(slower); outputs that replace a file always are")
      ->needs(outDirOption);
  convert
      ->add_option("--report", arguments.reportPath,
                   "Write one record per input to REPORT.csv or REPORT.jsonl")
      ->type_name("REPORT")
      ->needs(outDirOption);
}

// What each file's conversion does and what it writes.
void addConvertSteps(CLI::App* convert, CLI::Option* outDirOption, ConvertArguments& arguments) {
  // allow_extra_args(false) limits each --attr to one value. Without it the vector would go on
  // taking words, and `--attr skin in.suf` would swallow in.suf as a second name.
  convert
      ->add_option("--attr", arguments.attributes,
                   "Convert only this attribute (exact name, as the file has it or as info "
                   "shows it; repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false);
  addChoiceOption(*convert, "--missing-attr", arguments.missingAttributes,
                  "What a batch does with a file that lacks a name given with --attr: fail "
                  "(the default), skip it, or copy it (written as --passes 0 writes it)",
                  {"fail", "skip", "copy"})
      ->needs(outDirOption);
  convert
      ->add_option("--passes", arguments.passes,
                   "How many times to convert (default 1; 0 = load and save only)")
      ->type_name("N");
  addChoiceOption(*convert, "--to", arguments.to,
                  "Output format: suf (the default), or an export for today's viewers: glb, "
                  "gltf (with NAME.bin) or obj (with NAME.mtl); without it, -o's extension "
                  "decides",
                  {"suf", "glb", "gltf", "obj"});
  convert
      ->add_option("--texture", arguments.textures,
                   "Exports: the picture laid on every attribute (IMG), or on one (ATTR=IMG, "
                   "the name as --attr takes it); repeatable. .glb embeds it; .gltf and .obj "
                   "refer to it by its path relative to the output")
      ->type_name("[ATTR=]IMG")
      ->allow_extra_args(false);
  convert->add_flag("--keep-layout", arguments.keepLayout,
                    "Write the input's own text with only the V numbers that changed rewritten: "
                    "comments, line ends, spacing and every other number stay as they were");
}

}  // namespace

CLI::App* addConvertCommand(CLI::App& app, ConvertArguments& arguments) {
  CLI::App* convert = app.add_subcommand(
      "convert",
      "Convert the V coordinates of the selected attributes (all by default) and save the "
      "whole shape. By default the range is taken over all attributes, as the window does on "
      "open.");
  // This call comes first because the next two attach needs() to the option it returns.
  CLI::Option* outDirOption = addConvertTargets(convert, arguments);
  addConvertBatchOptions(convert, outDirOption, arguments);
  addConvertSteps(convert, outDirOption, arguments);
  addSphereOptions(*convert, arguments.sphere);
  return convert;
}

int runConvert(const ConvertArguments& arguments, app::Language language, std::ostream& out,
               std::ostream& err) {
  ConvertRequest request;
  // Nothing is converted unless the whole request is accepted. The error is already on `err` by
  // then, so the code alone is passed on.
  if (const int code = readConvertRequest(arguments, language, out, request, err);
      code != kExitOk) {
    return code;
  }
  if (request.batch) return convertFiles(*request.batch, request.conversion, err);
  const FileResult result = convertFile(request.input, request.output, request.conversion);
  // Summary and hint go to `err`, since with "-o -" the converted shape itself is written to
  // `out`.
  if (result.code == kExitOk && !result.summary.empty()) {
    report(err, request.input, result.summary);
  }
  // Of the two messages, the hint is the one that --quiet holds back at this point.
  if (result.code == kExitOk && !result.hint.empty() && !request.conversion.quiet) {
    report(err, request.input, result.hint);
  }
  return reportResult(err, result);
}

}  // namespace vemu::cli
