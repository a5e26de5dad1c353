#pragma once

// What an open of a shape file gave: the model, or why there is none, as data
// that the messages say in either language.

#include <cstdint>
#include <string>

#include "zark/errors.h"
#include "zark/shape_model.h"
#include "zark/zark_source.h"

namespace vemu::app {

enum class OpenStatus {
  kOpened,    // `shape` holds the model; the list shows it
  kNoObject,  // the file holds no object: nothing to show or convert
  kRejected,  // the reader refused the file; `reason` is its message, with the line
  kFailed,    // the reader passed on an error; `reason` is its text (see loadErrorText)
};

// What stopped an open, as data, so that it can be said in any language.
enum class OpenFailureKind {
  kNone,           // opened
  kNoObject,       // the file holds no object
  kUnknownFormat,  // the reader's messages, at `lineNumber`
  kGrammar,
  kOutOfMemory,
  kNotANumber,  // `token` is no number, at `lineNumber`
  kOverflow,    // a number beyond the double range, at `lineNumber` (0: none)
  kInOut,       // input/output error `ioCode`, from `errnoValue` (0: none)
  kOther,       // any other error of the library; `text` is its own message
};

struct OpenFailure {
  OpenFailureKind kind = OpenFailureKind::kNone;
  std::int32_t lineNumber = 0;
  std::string token;  // the word's bytes as they are in the file
  int ioCode = 0;
  int errnoValue = 0;
  std::string text;
};

// The failure data of a library error.
[[nodiscard]] OpenFailure openFailureOf(const ZarkError& error);

// The failure data of a load that returned no model without an error: the
// reader's message that `source` holds (its code and line), or kNoObject
// when it holds none.
[[nodiscard]] OpenFailure openFailureOf(const ZarkSourceState& source);

struct OpenResult {
  OpenStatus status = OpenStatus::kNoObject;
  ShapePtr shape;
  std::string reason;   // why the file could not be opened (UTF-8; quoted file bytes as they are)
  OpenFailure failure;  // the same as data; kind kNone when opened
};

}  // namespace vemu::app
