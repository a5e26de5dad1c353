/*
 * Produces the kept-layout text, clearing the result first so no earlier run's outcome lingers.
 */
#include "keep_layout.h"

#include "zark/errors.h"
#include "zark/shape_save.h"
#include "zark/text_sink.h"

namespace vemu::cli {

bool KeptText::produce(vemu::TextSink& sink) {
  result_ = KeptLayoutResult{};
  return writeKeptLayoutText(input_, shape_, sink, result_);
}

}  // namespace vemu::cli
