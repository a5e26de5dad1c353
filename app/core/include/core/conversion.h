#pragma once

// The steps of a conversion that the window's commands and the command-line
// tool share: open a file, then convert and save it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/attribute_selection.h"
#include "core/long_step.h"
#include "core/open_result.h"
#include "core/remap.h"
#include "core/sphere_fit.h"
#include "zark/kept_layout.h"
#include "zark/shape_model.h"
#include "zark/shape_save.h"

namespace vemu::app {

// Opens the shape file at `path` as the window's open command and vemu-cli
// both do: loads it and, when it holds an object, fills `list` with its
// attributes, every row selected. On any other outcome `list` is left as it
// was and no model remains. Errors the reader
// passes on end here, as kFailed; other errors (exhausted memory outside
// the reader) pass on to the caller.
[[nodiscard]] OpenResult openShape(const std::string& path, AttributeRows& list,
                                   unsigned coresShare = 0);

// Whether a primitive of `kind` carries U and V in the file (uvpoly, uvshade):
// the kinds a texture lies on.
[[nodiscard]] constexpr bool carriesUV(TZARK_PrimKind kind) noexcept {
  return kind == pkUVPoly || kind == pkUVShade;
}

// Whether any primitive of the selected rows carries U and V: without one a
// conversion changes no V.
[[nodiscard]] bool selectionCarriesUV(const AttributeRows& list);

// What a conversion of the selection does, in numbers: the texture check's
// line under Go and vemu-cli's --verbose line both say it.
struct ConversionSummary {
  std::vector<std::string> attributes;  // the selected rows' names, bytes as in the file
  std::size_t vertices = 0;             // the vertices the walk visits
  // The V range the sphere was fitted to (the poles, when given), and d:
  // infinite for a sphere beyond the double range.
  double vMin = 0.0, vMax = 0.0, d = 0.0;
  bool changesNothing = false;
  std::optional<UvUnits> units;  // of the textured vertices that count; none without any
  bool fromPoles = false;
  std::size_t outsidePoles = 0;  // with poles: the textured vertices outside them
  bool classicOnNormalizedV = false;
  // With classicOnNormalizedV: the V range of the converted textured
  // vertices, when narrower than the file's (SphereFit::narrowerSelection).
  std::optional<UVRange> narrowerSelection;
};

// Summarises the conversion of the selection onto the sphere `fit` (as
// fitSphere made it for this selection); the names are those
// of the selected rows, in list order. Never
// throws for a sphere beyond the double range, so a summary can be made
// before anything is converted or written.
[[nodiscard]] ConversionSummary summarizeConversion(const AttributeRows& list,
                                                    const SphereFit& fit);

// What becomes of the converted V values when the file cannot be written.
enum class OnSaveFailure {
  kRestore,  // put them back, so that a retry under another name converts once
  kKeep,     // leave them: the caller discards the model anyway, and keeping
             // a copy of every V would cost 8 bytes a vertex on large files
};

// Converts the V of the selected-vertex walk `passes` times (0: none) with
// RemapSelected onto `sphere`: the conversion convertAndSave saves, for a
// caller that writes the model elsewhere, within `coresShare` of the cores
// (see RemapSelected). Throws OverflowError (before any V changes) for a
// sphere beyond the double range.
void convertSelected(const AttributeRows& list, const Sphere& sphere, unsigned passes,
                     unsigned coresShare = 0);

// Converts the V of the selected-vertex walk `passes` times (0: none) with
// RemapSelected onto `sphere`, then saves the whole model to `path`
// with SaveShape. Returns whether the file was written; when it was not,
// `why` says what stopped it. With kRestore, when it was not, the V values
// are put back as they were before the call; the same holds when an error
// passes out (OverflowError for a sphere beyond the double range, thrown
// before anything is converted or written). With a `group`, the file is
// added to it instead (SaveGroup::add, tagged `groupTag`): true then means
// written and waiting for the group's commit, which alone puts it in place.
// With `progress`, the conversion counts its vertices there and, when a
// stop was asked for before the save begins, throws WorkStopped with
// nothing written (and, with kRestore, the V values back); from the save
// on, the phase is kSaving and a stop is no longer heard.
[[nodiscard]] bool convertAndSave(const std::string& path, const TZARK_Object* shape,
                                  const AttributeRows& list, const Sphere& sphere, unsigned passes,
                                  SaveFailure& why,
                                  OnSaveFailure onFailure = OnSaveFailure::kRestore,
                                  SaveGroup* group = nullptr, std::size_t groupTag = 0,
                                  StepProgress* progress = nullptr);

// convertAndSave for a model loaded from `input` under a
// KeptLayoutRecording: the file written is the input's own text with only
// the V numbers that changed written anew (saveKeptLayout). Returns whether
// it was written; when it was not, `why` says what stopped the save, or
// `copied.problem` why the input could not be copied (it changed on disk
// since the load, or can no longer be read), and nothing was written.
// kRestore, `progress` and the errors as for convertAndSave.
[[nodiscard]] bool convertAndSaveKeepingLayout(const std::string& path,
                                               const KeptLayoutInput& input,
                                               const TZARK_Object* shape, const AttributeRows& list,
                                               const Sphere& sphere, unsigned passes,
                                               SaveFailure& why, KeptLayoutResult& copied,
                                               OnSaveFailure onFailure = OnSaveFailure::kRestore,
                                               StepProgress* progress = nullptr);

}  // namespace vemu::app
