/*
 * Turns the option texts of convert into one checked ConvertRequest, or reports the first error
 * and returns its exit code. readConvertRequest copies the plain values, then readCommon parses
 * what both kinds of run share and settles the output format, on which later checks depend. From
 * there --out-dir leads through loadPictures to readBatch, and -o through readSingle to
 * loadPictures. The steps fill request.conversion as they go and stop at the first failure, so the
 * request is complete only when kExitOk comes back.
 */
#include "convert_request.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "batch/batch.h"
#include "batch/plan.h"
#include "cli_support.h"
#include "convert_file.h"
#include "output_target.h"

namespace vemu::cli {
namespace {

namespace fs = std::filesystem;

// --passes, the sphere's options, the --files-from list and the format, as
// every run of convert takes them.
int readCommon(const ConvertArguments& arguments, ConvertRequest& request,
               std::vector<std::string>& listed, std::ostream& err) {
  FileConversion& conversion = request.conversion;
  if (!parseWholeNumber(arguments.passes, conversion.passes)) {
    return usageError(err,
                      "--passes: '" + arguments.passes + "' is not a whole number of 0 or more");
  }
  if (std::string error; !parseSphereOptions(arguments.sphere, conversion.sphere, error)) {
    return usageError(err, error);
  }
  // Passed on only when the option was given; otherwise conversion.extent keeps the value it
  // started with.
  if (!arguments.sphere.extent.empty()) conversion.extent = conversion.sphere.extent;
  if (!arguments.filesFrom.empty()) {
    const bool fromStdin = arguments.filesFrom == "-";
    std::ifstream file;
    // Cleared because becauseOf(errno) words the cause below: a value left by an earlier call
    // could name an unrelated one.
    errno = 0;
    if (!fromStdin) file.open(arguments.filesFrom, std::ios::binary);
    // One reference covers both sources. For '-' `file` stays unopened, which is why the test
    // below asks is_open() of a named list alone.
    std::istream& list = fromStdin ? std::cin : file;
    if ((!fromStdin && !file.is_open()) ||
        !readInputList(list, arguments.nulSeparated ? '\0' : '\n', listed)) {
      return usageError(
          err, "--files-from: cannot read '" + arguments.filesFrom + "'" + becauseOf(errno));
    }
  }
  // Fills conversion.format, which stays empty for .suf output; an empty error text means success.
  if (std::string error = exportFormatOf(arguments.to, arguments.output, conversion.format);
      !error.empty()) {
    return usageError(err, error);
  }
  // A .suf run ends here, as the checks below concern exports. A --texture would have no effect on
  // it, so it is refused rather than ignored.
  if (!conversion.format) {
    if (!arguments.textures.empty()) {
      return usageError(err, "--texture: applies to .glb, .gltf and .obj outputs (see --to)");
    }
    return kExitOk;
  }
  if (arguments.keepLayout) {
    return usageError(err, "--keep-layout: applies to .suf output only; nothing converted");
  }
  // In a batch -o is empty and the outputs are files under --out-dir, so kFile is assumed and the
  // stream check below lets it pass. An -o missing from a single run is caught by readSingle.
  const OutputTarget::Kind kind =
      arguments.output.empty() ? OutputTarget::Kind::kFile : outputTargetOf(arguments.output).kind;
  // A .glb is one file and may go to a stream; .gltf and .obj come with a second file, for which a
  // stream has no place. Standard error passes here because readSingle refuses it for every
  // format, with its own message.
  if (conversion.format != app::ExportFormat::kGlb && kind != OutputTarget::Kind::kFile &&
      kind != OutputTarget::Kind::kStandardError) {
    return usageError(err, "-o: '" + arguments.output + "' is a stream, and a ." + arguments.to +
                               " export is several files; nothing converted (--to glb writes " +
                               "one file)");
  }
  return kExitOk;
}

// The pictures of --texture, read once before any input: one that cannot be
// read stops the command before anything is written.
int loadPictures(const ConvertArguments& arguments, FileConversion& conversion, std::ostream& err) {
  // Without an export format, readCommon has already refused any --texture, so there is nothing to
  // read.
  if (!conversion.format) return kExitOk;
  conversion.textures = parseTextureChoices(arguments.textures);
  for (const TextureChoice& choice : conversion.textures) {
    // Writing the export would replace the very picture it is made from.
    if (overwritesFile(arguments.output, choice.path)) {
      return usageError(err,
                        "-o: '" + arguments.output + "' is a texture picture; nothing written");
    }
  }
  return reportResult(err, loadExportPictures(conversion.textures, *conversion.format,
                                              conversion.language, conversion.pictures));
}

// The report's format, by the extension of its name in any case.
ReportFormat reportFormatOf(const std::string& path) {
  // The last extension decides, dot included: "runs/May.CSV" gives ".csv" and kCsv, while
  // "may.csv.gz" gives ".gz" and so kNone.
  std::string extension = fs::path(path).extension().string();
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold in a non-ASCII name.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".csv"     ? ReportFormat::kCsv
         : extension == ".jsonl" ? ReportFormat::kJsonLines
                                 : ReportFormat::kNone;
}

// The inputs, --jobs and --report of a batch into --out-dir. A batch's
// report lists each file's counts, which cost a walk over every vertex:
// only a batch counts them.
int readBatch(const ConvertArguments& arguments, std::vector<std::string> listed,
              ConvertRequest& request, std::ostream& err) {
  // An empty list is a run with nothing to do (a `find` that found nothing
  // new), not a mistake.
  if (arguments.inputs.empty() && listed.empty() && arguments.filesFrom.empty()) {
    return usageError(err, "convert: no INPUT given (files, folders or --files-from LIST)");
  }
  if (std::any_of(arguments.inputs.begin(), arguments.inputs.end(),
                  [](const std::string& input) { return input == "-"; })) {
    return usageError(err, "convert: standard input ('-') has no file name for --out-dir; use -o");
  }
  // A set request.batch is what makes runConvert choose a batch. A failure below leaves it partly
  // filled, which does no harm there: runConvert returns on the code before it looks at the batch.
  ConvertBatchRequest& batch = request.batch.emplace();
  batch.jobs = availableProcessors();
  // "0" parses as a whole number, hence the separate test; an empty text keeps the number of
  // processors set above.
  if (!arguments.jobs.empty() &&
      (!parseWholeNumber(arguments.jobs, batch.jobs) || batch.jobs == 0)) {
    return usageError(err, "--jobs: '" + arguments.jobs + "' is not a whole number of 1 or more");
  }
  if (!arguments.reportPath.empty()) {
    batch.reportFormat = reportFormatOf(arguments.reportPath);
    if (batch.reportFormat == ReportFormat::kNone) {
      return usageError(err, "--report: '" + arguments.reportPath + "' must end in .csv or .jsonl");
    }
  }
  FileConversion& conversion = request.conversion;
  conversion.countShapes = true;
  // Any word other than skip and copy, the default "fail" included, ends as kFail.
  conversion.missingAttributes = arguments.missingAttributes == "skip"   ? MissingAttributes::kSkip
                                 : arguments.missingAttributes == "copy" ? MissingAttributes::kCopy
                                                                         : MissingAttributes::kFail;
  batch.inputs = arguments.inputs;
  batch.listed = std::move(listed);
  batch.base = arguments.base;
  batch.outDir = arguments.outDir;
  // Set for exports alone: `--to glb` gives ".glb", while for .suf output the field keeps its
  // default.
  if (conversion.format) {
    batch.outputExtension = conversion.format == app::ExportFormat::kGlb    ? ".glb"
                            : conversion.format == app::ExportFormat::kGltf ? ".gltf"
                                                                            : ".obj";
  }
  batch.reportPath = arguments.reportPath;
  batch.reportColumns = shapeReportColumns();
  batch.quiet = arguments.quiet;
  batch.syncEach = arguments.syncEach;
  batch.language = conversion.language;
  return kExitOk;
}

// INPUT and -o of one file's conversion.
int readSingle(const ConvertArguments& arguments, ConvertRequest& request, std::ostream& err) {
  // The order picks the message: with neither INPUT nor -o, INPUT is asked for first. Past these
  // three tests there is exactly one input and a non-empty output.
  if (arguments.inputs.empty()) return usageError(err, "convert: INPUT is required");
  const std::string& output = arguments.output;
  if (output.empty()) return usageError(err, "convert: -o OUTPUT (or --out-dir DIR) is required");
  if (arguments.inputs.size() != 1) {
    return usageError(err, "convert: -o takes one INPUT; use --out-dir DIR for several");
  }
  const std::string& input = arguments.inputs.front();
  // Converting a file onto itself twice converts it twice; only on request.
  if (!arguments.inPlace && overwritesFile(output, input)) {
    return usageError(err, "-o: '" + output + "' is the input file; nothing converted (" +
                               "--in-place allows it)");
  }
  // Standard error carries the tool's own messages: a converted file there
  // would be mixed with them.
  if (outputTargetOf(output).kind == OutputTarget::Kind::kStandardError) {
    return usageError(err, "-o: '" + output +
                               "' is standard error, where vemu-cli reports; nothing converted " +
                               "(-o - writes to standard output)");
  }
  // The file written beside a .gltf or .obj must not replace what is read.
  if (const std::optional<app::ExportFormat> format = request.conversion.format) {
    // For input a.bin and `-o a.gltf` the companion is a.bin, the input itself. --in-place does
    // not lift this check, since the companion is not the converted shape. An empty path means
    // there is no second file.
    const std::string companion = app::companionPathOf(output, *format);
    if (!companion.empty() && overwritesFile(companion, input)) {
      return usageError(err, "-o: '" + companion + "', written beside '" + output +
                                 "', is the input file; nothing converted");
    }
  }
  request.input = input;
  request.output = output;
  return kExitOk;
}

}  // namespace

int readConvertRequest(const ConvertArguments& arguments, app::Language language,
                       std::ostream& standardOutput, ConvertRequest& request, std::ostream& err) {
  FileConversion& conversion = request.conversion;
  conversion.attributes = arguments.attributes;
  conversion.quiet = arguments.quiet;
  conversion.verbose = arguments.verbose;
  conversion.keepLayout = arguments.keepLayout;
  // Kept as a pointer, so the stream has to outlive the request.
  conversion.standardOutput = &standardOutput;
  // Set before the steps below, because loadPictures and readBatch take the language from
  // `conversion`.
  conversion.language = language;
  std::vector<std::string> listed;  // from --files-from: each keeps its path
  if (const int code = readCommon(arguments, request, listed, err); code != kExitOk) return code;
  if (!arguments.outDir.empty()) {
    // In a batch the pictures come first, so an unreadable one is reported ahead of a bad --jobs.
    // A single run checks INPUT and -o first, and decodes pictures only once those are accepted.
    if (const int code = loadPictures(arguments, conversion, err); code != kExitOk) return code;
    return readBatch(arguments, std::move(listed), request, err);
  }
  if (const int code = readSingle(arguments, request, err); code != kExitOk) return code;
  return loadPictures(arguments, conversion, err);
}

}  // namespace vemu::cli
