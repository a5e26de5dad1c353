#pragma once

// The steps of a conversion that the window's commands and the command-line
// tool share: open a file, then convert and save it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/attribute_selection.h"
#include "core/remap.h"
#include "zark/errors.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"
#include "zark/zark_source.h"

namespace vemu::app {

enum class OpenStatus {
  kOpened,    // `shape` holds the model; the list and index show it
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

// Opens the shape file at `path` as the window's open command and vemu-cli
// both do: loads it and, when it holds an object, fills `list` and `index`
// with its attributes, every row selected. On any other outcome `list` and
// `index` are left as they were and no model remains. Errors the reader
// passes on end here, as kFailed; other errors (exhausted memory outside
// the reader) pass on to the caller.
[[nodiscard]] OpenResult openShape(const std::string& path, AttributeRows& list,
                                   AttributeRowIndex& index);

// The text to show for an error that the reader passed on. An error about
// the file's content (a word that is no number, a number beyond the double
// range) names the line it arose on: "<n>行目: <message>"; others, such as
// input/output errors, are their message alone.
std::string loadErrorText(const ZarkError& error);

// What becomes of the converted V values when the file cannot be written.
enum class OnSaveFailure {
  kRestore,  // put them back, so that a retry under another name converts once
  kKeep,     // leave them: the caller discards the model anyway, and keeping
             // a copy of every V would cost 8 bytes a vertex on large files
};

// Converts the V of the selected-vertex walk `passes` times (0: none) with
// RemapSelected, `range` and `extent`: the conversion convertAndSave saves,
// for a caller that writes the model elsewhere. Throws OverflowError (before
// any V changes) for a range beyond the double range.
void convertSelected(const AttributeRows& list, const AttributeRowIndex& index,
                     const UVRange& range, unsigned passes,
                     SphereExtent extent = SphereExtent::kClassic);

// Converts the V of the selected-vertex walk `passes` times (0: none) with
// RemapSelected, `range` and `extent`, then saves the whole model to `path`
// with SaveShape. Returns whether the file was written; when it was not,
// `why` says what stopped it. With kRestore, when it was not, the V values
// are put back as they were before the call; the same holds when an error
// passes out (OverflowError for a range beyond the double range, thrown
// before anything is converted or written). With a `group`, the file is
// added to it instead (SaveGroup::add, tagged `groupTag`): true then means
// written and waiting for the group's commit, which alone puts it in place.
[[nodiscard]] bool convertAndSave(const std::string& path, const TZARK_Object* shape,
                                  const AttributeRows& list, const AttributeRowIndex& index,
                                  const UVRange& range, unsigned passes, SaveFailure& why,
                                  OnSaveFailure onFailure = OnSaveFailure::kRestore,
                                  SphereExtent extent = SphereExtent::kClassic,
                                  SaveGroup* group = nullptr, std::size_t groupTag = 0);

}  // namespace vemu::app
