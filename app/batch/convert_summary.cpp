/*
 * Turns the state of an opened shape into the sentences describeConversion puts in a file's
 * result: attributes missing, conversion summarised, or nothing to convert. Nothing here changes
 * the model or writes output; each function picks text ids by count and mode, then fills them
 * through app::text. Attribute names taken from the model are decoded from Shift-JIS before they
 * are quoted, while missing names are quoted as they were asked for.
 */
#include "convert_summary.h"

#include <vector>

#include "core/conversion.h"
#include "core/shift_jis.h"
#include "core/texts.h"
#include "zark/number_text.h"

namespace vemu::cli {

// Expects at least one name: an empty set would get the plural wording with an empty list. Any
// mode but kSkip reads as copied.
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

// convertFile reaches this before convertSelected runs, so the summary is drawn from rows not yet
// converted.
std::string conversionSummary(const OpenedShape& opened, const app::SphereFit& fit, unsigned passes,
                              bool keepLayout, app::Language language) {
  const app::ConversionSummary summary = app::summarizeConversion(opened.rows, fit);
  const std::size_t attributes = summary.attributes.size();
  std::vector<std::string> shown;
  // languageQuotedNames does not decode, unlike quotedNames, so the names must be decoded here.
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
  // The test for no units comes first, so that a selection without them is not reported as texels.
  line += app::text(!summary.units ? app::TextId::kCliSummaryNoUv
                    : summary.units == app::UvUnits::kNormalized
                        ? app::TextId::kCliSummaryNormalizedUnits
                        : app::TextId::kCliSummaryTexelUnits,
                    language);
  // With poles, a count of 0 adds nothing, 1 takes the singular text, and 3 passes "3" to the
  // plural one.
  if (summary.fromPoles && summary.outsidePoles == 1) {
    line += app::text(app::TextId::kCliSummaryOneOutsidePoles, language);
  } else if (summary.fromPoles && summary.outsidePoles > 1) {
    line += app::text(app::TextId::kCliSummaryOutsidePoles, language,
                      {std::to_string(summary.outsidePoles)});
  }
  // One pass goes unmentioned; 0 and 2 are both stated.
  if (passes != 1) {
    line += app::text(app::TextId::kCliSummaryPasses, language, {std::to_string(passes)});
  }
  // The finished line becomes an argument of the kept-layout text, so this has to come last.
  return keepLayout ? app::text(app::TextId::kCliSummaryKeptLayout, language, {line}) : line;
}

// Lists the selected rows, whether named by the user or selected by default.
std::string nothingToConvertText(const OpenedShape& opened, app::Language language) {
  std::vector<std::string> shown;
  for (std::size_t r = 0; r < opened.rows.rowCount(); ++r) {
    if (opened.rows.isRowSelected(r)) {
      shown.push_back(app::shiftJisToUtf8(opened.rows.rowName(r)));
    }
  }
  const std::string names = languageQuotedNames(shown, language);
  return shown.empty() ? app::text(app::TextId::kCliNothingToConvertNoAttribute, language)
         : shown.size() == 1
             ? app::text(app::TextId::kCliNothingToConvertOneAttribute, language, {names})
             : app::text(app::TextId::kCliNothingToConvertAttributes, language, {names});
}

}  // namespace vemu::cli
