#pragma once

// The steps of a conversion that the window's commands and the command-line
// tool share: open a file, then convert and save it.

#include <cstddef>
#include <string>
#include <vector>

#include "core/attribute_selection.h"
#include "core/open_result.h"
#include "core/remap.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"

namespace vemu::app {

// Opens the shape file at `path` as the window's open command and vemu-cli
// both do: loads it and, when it holds an object, fills `list` and `index`
// with its attributes, every row selected. On any other outcome `list` and
// `index` are left as they were and no model remains. Errors the reader
// passes on end here, as kFailed; other errors (exhausted memory outside
// the reader) pass on to the caller.
[[nodiscard]] OpenResult openShape(const std::string& path, AttributeRows& list,
                                   AttributeRowIndex& index);

// Whether a primitive of `kind` carries U and V in the file (uvpoly, uvshade):
// the kinds a texture lies on.
[[nodiscard]] constexpr bool carriesUV(TZARK_PrimKind kind) noexcept {
  return kind == pkUVPoly || kind == pkUVShade;
}

// What a conversion of the selection does, in numbers: the texture check's
// line under Go and vemu-cli's --verbose line both say it.
struct ConversionSummary {
  std::vector<std::string> attributes;  // the selected rows' names, bytes as in the file
  std::size_t vertices = 0;             // the vertices the walk visits
  double vMin = 0.0, vMax = 0.0, d = 0.0;
  bool changesNothing = false;
};

// Summarises the conversion of the selection with `range` and `extent`; the
// names are those of the records `index` holds for the selected rows, in
// list order. A range whose d lies beyond the double range gives d =
// infinity, never a throw, so a summary can be made before anything is
// converted or written.
[[nodiscard]] ConversionSummary summarizeConversion(const AttributeRows& list,
                                                    const AttributeRowIndex& index,
                                                    const UVRange& range, SphereExtent extent);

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
