#pragma once

// The steps of a conversion that the window's commands and the command-line
// tool share: load a file for conversion, then convert and save it. Between
// them both fill the attribute list and compute the UV range with
// FillAttributeList and ComputeUVRange.

#include <string>

#include "core/attribute_selection.h"
#include "core/remap.h"
#include "zark/errors.h"
#include "zark/shape_model.h"

namespace vemu::app {

enum class LoadStatus {
  kLoaded,    // `shape` holds the model
  kNoObject,  // the file holds no object: nothing to convert
  kRejected,  // the reader refused the file; `message` says why, with the line
};

struct LoadedShape {
  ShapePtr shape;
  LoadStatus status = LoadStatus::kNoObject;
  std::string message;  // the reader's message when kRejected
};

// Loads the shape file at `path`. A file without any object counts as a
// failure here, since there is nothing to show or convert. Errors the reader
// passes on (a bad number, a number beyond the double range, an unreadable
// file: ZarkError) pass on to the caller; nothing is left behind then.
[[nodiscard]] LoadedShape LoadShapeForConversion(const std::string& path);

// The text to show for an error that the reader passed on. An error about
// the file's content (a word that is no number, a number beyond the double
// range) names the line it arose on: "<n>行目: <message>"; others, such as
// input/output errors, are their message alone.
std::string LoadErrorText(const ZarkError& error);

// What becomes of the converted V values when the file cannot be written.
enum class OnSaveFailure {
  kRestore,  // put them back, so that a retry under another name converts once
  kKeep,     // leave them: the caller discards the model anyway, and keeping
             // a copy of every V would cost 8 bytes a vertex on large files
};

// Converts the V of the selected-vertex walk `passes` times (0: none) with
// RemapSelected, `range` and `extent`, then saves the whole model to `path` with
// SaveShape. Returns whether the file was written. With kRestore, when it
// was not, the V values are put back as they were before the call; the same
// holds when an error passes out (OverflowError for a range beyond the double
// range, thrown before anything is converted or written).
[[nodiscard]] bool ConvertAndSave(const std::string& path, const TZARK_Object* shape,
                                  const AttributeRows& list, const AttributeRowIndex& index,
                                  const UVRange& range, unsigned passes,
                                  OnSaveFailure onFailure = OnSaveFailure::kRestore,
                                  SphereExtent extent = SphereExtent::kClassic);

}  // namespace vemu::app
