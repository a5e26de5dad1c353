#pragma once

// `convert --keep-layout`'s own steps beyond the library's kept-layout save:
// the text written to a stream output.

#include <string>

#include "core/language.h"
#include "core/messages.h"
#include "output_target.h"
#include "zark/kept_layout.h"
#include "zark/shape_model.h"

namespace vemu::cli {

// The failure texts are the core's: the window says them too.
using app::keptLayoutFailureText;
using app::KeptOutput;
using app::keptStreamFailureText;

// Writes the kept-layout text of `input` with the V numbers of `shape` (see
// writeKeptLayoutText) to a kDescriptor or kStream `target`, as
// writeShapeStream writes the default text. Returns 0, or an errno (the
// text may then be cut short); when the input could not be copied,
// `result.problem` says why. Throws std::bad_alloc as writeKeptLayoutText
// does.
[[nodiscard]] int writeKeptLayoutStream(const OutputTarget& target, const std::string& output,
                                        const KeptLayoutInput& input, const TZARK_Object* shape,
                                        KeptLayoutResult& result);

}  // namespace vemu::cli
