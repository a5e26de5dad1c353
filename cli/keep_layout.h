#pragma once

// `convert --keep-layout`'s own steps beyond the library's kept-layout save:
// the text written to a stream output, and what its failures to read the
// input again say.

#include <string>

#include "core/language.h"
#include "output_target.h"
#include "zark/kept_layout.h"
#include "zark/shape_model.h"

namespace vemu::cli {

// Where the kept text was going, which decides what a failure says of it.
enum class KeptOutput {
  kFile,            // a file replaced whole, or a batch's: nothing was written
  kStandardOutput,  // standard output may hold part of the text
  kStream,          // a device or a pipe (see OutputTarget) may hold part of the text
};

// A stream input (standard input, a pipe) whose bytes could not be kept
// for the second reading, `errnoValue` saying why; one line in `language`,
// without the file's name (it is about the input).
[[nodiscard]] std::string keptStreamFailureText(int errnoValue, app::Language language);

// Why the text of the input could not be copied, on one line in `language`,
// without the file's name (it is about the input), followed by what became
// of `output`, where the text was going.
[[nodiscard]] std::string keptLayoutFailureText(const KeptLayoutResult& result,
                                                app::Language language, KeptOutput where,
                                                const std::string& output);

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
