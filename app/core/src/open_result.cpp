/*
 * Reduces a failed open to a plain OpenFailure that failureTextEn can put into words, either from
 * a source's message code or from the type of a thrown error. Fields that do not apply keep their
 * defaults.
 */
#include "core/open_result.h"

namespace vemu::app {

OpenFailure openFailureOf(const ZarkSourceState& source) {
  OpenFailure failure;
  failure.lineNumber = source.zarkMessageLine;
  switch (source.zarkMessageCode) {
    case ZarkMessageCode::kNone:
      // A source without a message still counts as a failure here: it becomes kNoObject, not
      // kNone.
      failure.kind = OpenFailureKind::kNoObject;
      break;
    case ZarkMessageCode::kUnknownFormat:
      failure.kind = OpenFailureKind::kUnknownFormat;
      break;
    case ZarkMessageCode::kGrammar:
      failure.kind = OpenFailureKind::kGrammar;
      break;
    case ZarkMessageCode::kOutOfMemory:
      failure.kind = OpenFailureKind::kOutOfMemory;
      break;
  }
  return failure;
}

OpenFailure openFailureOf(const ZarkError& error) {
  OpenFailure failure;
  failure.lineNumber = error.lineNumber();
  if (const auto* conversion = dynamic_cast<const ConversionError*>(&error)) {
    failure.kind = OpenFailureKind::kNotANumber;
    failure.token = conversion->token();
  } else if (dynamic_cast<const OverflowError*>(&error) != nullptr) {
    failure.kind = OpenFailureKind::kOverflow;
  } else if (const auto* io = dynamic_cast<const InOutError*>(&error)) {
    failure.kind = OpenFailureKind::kInOut;
    failure.ioCode = io->code();
    failure.errnoValue = io->errnoValue();
  } else {
    // No field describes other errors, so their text is kept as it is.
    failure.kind = OpenFailureKind::kOther;
    failure.text = error.what();
  }
  return failure;
}

}  // namespace vemu::app
