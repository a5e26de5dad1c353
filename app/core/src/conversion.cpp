/*
 * Opens a shape, reports on a planned conversion, and converts the V values of the selected
 * vertices before saving. Opening loads the shape and then fills the attribute list, whose rows
 * point into that shape. Both save calls go through convertThenSave, which remaps V in the model
 * itself and then runs the writer it was handed. SavedVValues ties the two steps together: its
 * copy of V is taken before the first remap and goes back on a failed save or an exception, if the
 * caller asked for restoring.
 */
#include "core/conversion.h"

#include <algorithm>
#include <vector>

#include "core/messages.h"
#include "core/remap.h"
#include "zark/errors.h"
#include "zark/shape_reader.h"
#include "zark/shape_save.h"
#include "zark/zark_source.h"

namespace vemu::app {

OpenResult openShape(const std::string& path, AttributeRows& list, unsigned coresShare) {
  OpenResult result;
  try {
    result.shape.reset(LoadShape(path, coresShare));
  } catch (const ZarkError& error) {
    result.status = OpenStatus::kFailed;
    result.reason = loadErrorText(error);
    result.failure = openFailureOf(error);
    return result;
  }
  // No exception and still no shape: the message left in the source state tells the two cases
  // apart, with an empty one meaning kNoObject and a text meaning kRejected. On this path, as on
  // the one above, the caller's list stays untouched.
  if (!result.shape) {
    const ZarkSourceState& source = zarkSource();
    result.status = source.ZarkMessage.empty() ? OpenStatus::kNoObject : OpenStatus::kRejected;
    result.reason = source.ZarkMessage;
    result.failure = openFailureOf(source);
    return result;
  }
  // The rows hold plain pointers to the shape's attributes and primitives, so the list must not be
  // used after result.shape is gone.
  FillAttributeList(result.shape.get(), list);
  result.status = OpenStatus::kOpened;
  return result;
}

// Walks the whole selection and ORs the answers, so one primitive with UV is enough; an empty
// selection gives false.
bool selectionCarriesUV(const AttributeRows& list) {
  bool carries = false;
  forEachSelectedPrimitive(list,
                           [&](const TZARK_Primitive& prim) { carries |= carriesUV(prim.Kind); });
  return carries;
}

ConversionSummary summarizeConversion(const AttributeRows& list, const SphereFit& fit) {
  ConversionSummary summary;
  const std::size_t rows = list.rowCount();
  for (std::size_t r = 0; r < rows; ++r) {
    if (list.isRowSelected(r)) summary.attributes.push_back(list.rowName(r));
  }
  forEachSelectedVertex(list, [&](const TZARK_Vertex&) { ++summary.vertices; });
  summary.vMin = fit.range.RangeVMin;
  summary.vMax = fit.range.RangeVMax;
  summary.d = fit.sphere.d;
  summary.changesNothing = fit.changesNothing();
  summary.units = fit.units;
  summary.fromPoles = fit.fromPoles;
  // The poles come from the fit's V range, so the count is taken only when that range was derived
  // from poles.
  if (fit.fromPoles) {
    summary.outsidePoles = countOutsidePoles(list, Poles{fit.range.RangeVMin, fit.range.RangeVMax});
  }
  summary.classicOnNormalizedV = fit.classicOnNormalizedV();
  summary.narrowerSelection = fit.narrowerSelection;
  return summary;
}

namespace {

// Keeps the V values of the walk and puts them back unless the conversion
// was committed; walk order is stable while the selection does not change.
class SavedVValues {
 public:
  // An inactive guard starts out committed, which makes the destructor a no-op and saves the
  // memory for the copy.
  SavedVValues(const AttributeRows& list, bool active) : list_(list), committed_(!active) {
    if (!active) return;
    forEachSelectedVertex(list_, [this](const TZARK_Vertex& v) { values_.push_back(v.V); });
  }
  SavedVValues(const SavedVValues&) = delete;
  SavedVValues& operator=(const SavedVValues&) = delete;
  ~SavedVValues() {
    if (committed_) return;
    std::size_t i = 0;
    // Values are matched to vertices by walk position alone, so the selection must be the same
    // here as in the constructor.
    forEachSelectedVertex(list_, [&](TZARK_Vertex& v) {
      if (i < values_.size()) v.V = values_[i++];
    });
  }
  void commit() noexcept { committed_ = true; }

 private:
  const AttributeRows& list_;
  std::vector<double> values_;
  bool committed_;
};

}  // namespace

// Each pass remaps the V values the previous one left in the model, so passes build on each other
// and zero passes change nothing.
void convertSelected(const AttributeRows& list, const Sphere& sphere, unsigned passes,
                     unsigned coresShare) {
  for (unsigned pass = 0; pass < passes; ++pass) RemapSelected(list, sphere, coresShare);
}

namespace {

// Converts, then runs `save` (true: written); with kRestore the V values
// are back unless it wrote. See convertAndSave.
template <typename Save>
bool convertThenSave(const AttributeRows& list, const Sphere& sphere, unsigned passes,
                     OnSaveFailure onFailure, StepProgress* progress, Save&& save) {
  // Must come before convertSelected, or the copy would hold converted values. Without kRestore, V
  // stays converted even when the save fails; with zero passes there is nothing to put back.
  SavedVValues saved(list, onFailure == OnSaveFailure::kRestore && passes > 0);
  if (progress != nullptr && progress->watch.stopRequested) throw WorkStopped();
  convertSelected(list, sphere, passes);
  if (progress != nullptr) {
    progress->watch.done = progress->total.load();
    // The last moment nothing is written yet; `saved` puts V back.
    if (progress->watch.stopRequested) throw WorkStopped();
    progress->phase = StepPhase::kSaving;
  }
  // Returning before commit() lets the destructor of `saved` restore V, and an exception thrown by
  // save() takes the same way out.
  if (!save()) return false;
  saved.commit();
  return true;
}

}  // namespace

bool convertAndSave(const std::string& path, const TZARK_Object* shape, const AttributeRows& list,
                    const Sphere& sphere, unsigned passes, SaveFailure& why,
                    OnSaveFailure onFailure, SaveGroup* group, std::size_t groupTag,
                    StepProgress* progress) {
  return convertThenSave(list, sphere, passes, onFailure, progress, [&] {
    return group != nullptr ? group->add(groupTag, path, shape, why) : SaveShape(path, shape, why);
  });
}

bool convertAndSaveKeepingLayout(const std::string& path, const KeptLayoutInput& input,
                                 const TZARK_Object* shape, const AttributeRows& list,
                                 const Sphere& sphere, unsigned passes, SaveFailure& why,
                                 KeptLayoutResult& copied, OnSaveFailure onFailure,
                                 StepProgress* progress) {
  // Cleared before the conversion, so a stop or a failure cannot leave the result of an earlier
  // call in `copied`.
  copied = KeptLayoutResult{};
  return convertThenSave(list, sphere, passes, onFailure, progress,
                         [&] { return saveKeptLayout(path, input, shape, why, copied); });
}

}  // namespace vemu::app
