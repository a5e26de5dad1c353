#pragma once

// `convert --keep-layout`'s own steps beyond the library's kept-layout text:
// that text as a producer for any output, and what its failures to read the
// input again say.

#include <string>

#include "core/language.h"
#include "zark/kept_layout.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"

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

// The kept-layout text of `input` with the V numbers of `shape` (see
// writeKeptLayoutText), as a producer for writeOutput. When it stops,
// `result.problem` says whether the input could not be copied (kNone: the
// sink refused). The references must outlive it.
class KeptText final : public vemu::TextProducer {
 public:
  KeptText(const KeptLayoutInput& input, const TZARK_Object* shape, KeptLayoutResult& result)
      : input_(input), shape_(shape), result_(result) {}
  bool produce(vemu::TextSink& sink) override;

 private:
  const KeptLayoutInput& input_;
  const TZARK_Object* shape_;
  KeptLayoutResult& result_;
};

}  // namespace vemu::cli
