#pragma once

// What convert says of one file beside its output: the -v summary of a
// conversion, the line for attributes without U and V, and a batch's line
// for a file that lacks attributes named with --attr.

#include <set>
#include <string>

#include "command_support.h"
#include "core/language.h"
#include "core/sphere_fit.h"

namespace vemu::cli {

// What --verbose says of a converted file, e.g. "converted 2 attributes
// ('ocean', 'land'), 1200 vertices, V 0..1, d 2, normalized units", with
// the passes when there were other than one, and --keep-layout noted.
[[nodiscard]] std::string conversionSummary(const OpenedShape& opened, const app::SphereFit& fit,
                                            unsigned passes, bool keepLayout,
                                            app::Language language);

// What a conversion of attributes without U and V says in place of its
// summary: that nothing changed.
[[nodiscard]] std::string nothingToConvertText(const OpenedShape& opened, app::Language language);

// What a batch says of a file that lacks some of the attributes named, as
// --missing-attr has it skipped or copied.
[[nodiscard]] std::string missingAttributesText(const std::set<std::string>& missing,
                                                MissingAttributes mode, app::Language language);

}  // namespace vemu::cli
