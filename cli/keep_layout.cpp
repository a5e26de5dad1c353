#include "keep_layout.h"

#include "core/texts.h"
#include "zark/errors.h"
#include "zark/shape_save.h"
#include "zark/text_sink.h"

namespace vemu::cli {
bool KeptText::produce(vemu::TextSink& sink) {
  result_ = KeptLayoutResult{};
  return writeKeptLayoutText(input_, shape_, sink, result_);
}

std::string keptStreamFailureText(int errnoValue, app::Language language) {
  return app::text(app::TextId::kCliKeptCopyNotMade, language, {systemErrorText(errnoValue)});
}

std::string keptLayoutFailureText(const KeptLayoutResult& result, app::Language language,
                                  KeptOutput where, const std::string& output) {
  using app::TextId;
  std::string cause;
  switch (result.problem) {
    case KeptLayoutProblem::kInputUnreadable:
      cause = app::text(TextId::kCliKeptInputUnreadable, language,
                        {systemErrorText(result.errnoValue)});
      break;
    case KeptLayoutProblem::kInputChanged:
      cause = app::text(TextId::kCliKeptInputChanged, language);
      break;
    case KeptLayoutProblem::kNone:
      cause = app::text(TextId::kCliKeptLayoutNotKept, language);
      break;
  }
  switch (where) {
    case KeptOutput::kFile:
      break;
    case KeptOutput::kStandardOutput:
      return app::text(TextId::kCliKeptStandardOutputIncomplete, language, {cause});
    case KeptOutput::kStream:
      return app::text(TextId::kCliKeptOutputIncomplete, language, {cause, output});
  }
  return app::text(TextId::kCliKeptNothingWritten, language, {cause});
}

}  // namespace vemu::cli
