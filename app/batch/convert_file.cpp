#include "convert_file.h"

#include <functional>
#include <optional>

#include "command_support.h"
#include "convert_summary.h"
#include "core/conversion.h"
#include "core/texts.h"
#include "export_support.h"
#include "keep_layout.h"
#include "output_target.h"
#include "write_output.h"
#include "zark/kept_layout.h"

namespace vemu::cli {
namespace {

// What a kept-layout failure says of the output it was going to.
KeptOutput keptOutputOf(const OutputTarget& target, const OutputPlace& place) {
  if (target.kind == OutputTarget::Kind::kStandardOutput && place.standardOutput != nullptr) {
    return KeptOutput::kStandardOutput;
  }
  return target.kind == OutputTarget::Kind::kFile ? KeptOutput::kFile : KeptOutput::kStream;
}

// The converted model of `opened` written to `output`: its canonical text,
// or with `kept` the input's own text with only the changed V numbers
// rewritten. A failure to read the input again is about the input; a
// failure to write, about the output.
FileResult writeConverted(const OpenedShape& opened, const KeptLayoutInput* kept,
                          unsigned coresShare, const std::string& input, const std::string& output,
                          const OutputTarget& target, const OutputPlace& place) {
  if (kept == nullptr) {
    ShapeText text(opened.shape.get(), coresShare);
    return writeOutput(target, output, text, place);
  }
  KeptLayoutResult copied;
  KeptText text(*kept, opened.shape.get(), copied);
  FileResult written = writeOutput(target, output, text, place);
  if (written.succeeded() || copied.problem == KeptLayoutProblem::kNone) return written;
  return failure(
      kExitFailure, input,
      keptLayoutFailureText(copied, place.language, keptOutputOf(target, place), output));
}

// What the result says of a file read and fitted, before it is written: a
// file that lacks attributes named is skipped or copied, one whose selection
// carries no U and V says so, a converted one has its -v summary and the
// hint of the default extent. Returns the passes to write with; none when
// the file is skipped.
std::optional<unsigned> describeConversion(const OpenedShape& opened, const app::SphereFit& fit,
                                           const FileConversion& conversion, FileResult& result) {
  const app::Language language = conversion.language;
  if (!opened.missing.empty()) {
    result.message = missingAttributesText(opened.missing, conversion.missingAttributes, language);
    if (conversion.verbose) result.summary = result.message;
    if (conversion.missingAttributes == MissingAttributes::kSkip) {
      result.outcome = FileOutcome::kSkipped;
      return std::nullopt;
    }
    // Written as --passes 0 writes it: the same format as the converted
    // files beside it, with no V changed.
    result.outcome = FileOutcome::kCopied;
    return 0U;
  }
  const unsigned passes = conversion.passes;
  if (passes > 0 && !app::selectionCarriesUV(opened.rows)) {
    // Said without -v too: the run asked for a conversion and got none.
    if (!conversion.quiet) result.summary = nothingToConvertText(opened, language);
    return passes;
  }
  if (conversion.verbose) {
    result.summary = conversionSummary(opened, fit, passes, conversion.keepLayout, language);
  }
  if (passes > 0 && !conversion.extent) {
    result.hint = classicExtentHint(fit, language);
    result.hintNamesRangeSelected = !result.hint.empty() && fit.narrowerSelection.has_value();
  }
  return passes;
}

}  // namespace

const std::vector<std::string>& shapeReportColumns() {
  static const std::vector<std::string> columns{"objects", "primitives", "vertices"};
  return columns;
}

ReportValues shapeReportValues(const TZARK_Object* shape) {
  const ShapeCounts counts = countShape(shape);
  return {counts.objects, counts.primitives, counts.vertices};
}

int convertFiles(const ConvertBatchRequest& request, FileConversion conversion, std::ostream& err) {
  const std::function<void(const std::string&)>& beforeFile = request.control.beforeFile;
  return runConvertBatch(
      request,
      [&conversion, &beforeFile](const std::string& input, const std::string& output,
                                 SaveGroup& group, std::size_t tag) {
        if (beforeFile) beforeFile(input);
        const HeldInput held(input, conversion.language);
        if (held.failure().code != kExitOk) return held.failure();
        return convertFile(input, output, conversion, &group, tag, held.readPath());
      },
      err, [&conversion](unsigned coresShare) { conversion.coresShare = coresShare; });
}

FileResult convertFile(const std::string& input, const std::string& output,
                       const FileConversion& conversion, SaveGroup* group, std::size_t tag,
                       const std::string& readFrom) {
  const app::Language language = conversion.language;
  return catchErrors(input, language, [&] {
    // --keep-layout: the load notes where each V stands, and the input is
    // read again to be copied.
    std::optional<KeptLayoutInput> kept;
    if (conversion.keepLayout) {
      kept.emplace(KeptLayoutInput::file(readFrom.empty() ? readablePath(input) : readFrom));
      if (kept->error() != 0) {
        return failure(kExitFailure, input, keptStreamFailureText(kept->error(), language));
      }
    }
    OpenedShape opened;
    FileResult result;
    {
      std::optional<KeptLayoutRecording> recording;
      if (kept) recording.emplace(*kept);
      result =
          openShape(input, conversion.attributes, language, opened, conversion.missingAttributes,
                    kept ? kept->loadPath() : readFrom, conversion.coresShare);
    }
    if (result.code != kExitOk) return result;
    // A walk over every vertex: only a batch, whose report lists the counts, pays for it.
    if (conversion.countShapes) result.reportValues = shapeReportValues(opened.shape.get());
    const app::SphereFit fit =
        app::fitSphere(opened.rows, opened.range, conversion.sphere, conversion.coresShare);
    const std::optional<unsigned> passes = describeConversion(opened, fit, conversion, result);
    if (!passes) return result;
    // A batch's outputs are files it makes in its folder.
    const OutputTarget target = group == nullptr ? outputTargetOf(output) : OutputTarget{};
    if (target.kind == OutputTarget::Kind::kSocket) {
      return failure(kExitFailure, output, app::text(app::TextId::kCliOutputIsSocket, language));
    }
    const OutputPlace place{group, tag, conversion.standardOutput, language};
    if (conversion.format) {
      const ExportSetup setup{.format = *conversion.format,
                              .textures = &conversion.textures,
                              .pictures = &conversion.pictures,
                              .language = language,
                              .verbose = conversion.verbose,
                              .coresShare = conversion.coresShare,
                              .standardOutput = conversion.standardOutput};
      FileResult exported =
          exportFile(opened, fit, *passes, input, output, target, setup, group, tag);
      if (exported.code != kExitOk) return exported;
      if (conversion.verbose) result.summary += exported.summary;
      return result;
    }
    app::convertSelected(opened.rows, fit.sphere, *passes, conversion.coresShare);
    FileResult written = writeConverted(opened, kept ? &*kept : nullptr, conversion.coresShare,
                                        input, output, target, place);
    return written.succeeded() ? result : written;
  });
}

}  // namespace vemu::cli
