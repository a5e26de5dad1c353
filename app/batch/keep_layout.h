#pragma once

// `convert --keep-layout`'s own step beyond the library's kept-layout text:
// that text as a producer for any output. What its failures say is the
// core's (core/messages.h), as the window says it too.

#include <string>

#include "core/language.h"
#include "core/messages.h"
#include "zark/kept_layout.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"

namespace vemu::cli {

// The failure texts are the core's: the window says them too.
using app::keptLayoutFailureText;
using app::KeptOutput;
using app::keptStreamFailureText;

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
