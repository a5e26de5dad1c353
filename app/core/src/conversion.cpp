#include "core/conversion.h"

#include <vector>

#include "core/remap.h"
#include "zark/errors.h"
#include "zark/shape_reader.h"
#include "zark/shape_writer.h"
#include "zark/token_reader.h"

namespace vemu::app {

LoadedShape LoadShapeForConversion(const std::string& path) {
  LoadedShape result;
  result.shape.reset(LoadShape(path));
  if (result.shape) {
    result.status = LoadStatus::kLoaded;
  } else if (!ZarkSource().ZarkMessage.empty()) {
    result.status = LoadStatus::kRejected;
    result.message = ZarkSource().ZarkMessage;
  } else {
    result.status = LoadStatus::kNoObject;
  }
  return result;
}

std::string LoadErrorText(const ZarkError& error) {
  if (dynamic_cast<const ConversionError*>(&error) != nullptr ||
      dynamic_cast<const OverflowError*>(&error) != nullptr) {
    // The reader leaves the count at the line of the word that failed.
    return std::to_string(ZarkSource().LineCount) + "行目: " + error.what();
  }
  return error.what();
}

namespace {

// Keeps the V values of the walk and puts them back unless the conversion
// was committed; walk order is stable while the selection does not change.
class SavedVValues {
 public:
  SavedVValues(const AttributeRows& list, const AttributeRowIndex& index, bool active)
      : list_(list), index_(index), committed_(!active) {
    if (!active) return;
    ForEachSelectedVertex(list_, index_, [this](const TZARK_Vertex& v) { values_.push_back(v.V); });
  }
  SavedVValues(const SavedVValues&) = delete;
  SavedVValues& operator=(const SavedVValues&) = delete;
  ~SavedVValues() {
    if (committed_) return;
    std::size_t i = 0;
    ForEachSelectedVertex(list_, index_, [&](TZARK_Vertex& v) {
      if (i < values_.size()) v.V = values_[i++];
    });
  }
  void commit() noexcept { committed_ = true; }

 private:
  const AttributeRows& list_;
  const AttributeRowIndex& index_;
  std::vector<double> values_;
  bool committed_;
};

}  // namespace

bool ConvertAndSave(const std::string& path, const TZARK_Object* shape, const AttributeRows& list,
                    const AttributeRowIndex& index, const UVRange& range, unsigned passes,
                    OnSaveFailure onFailure, SphereExtent extent) {
  SavedVValues saved(list, index, onFailure == OnSaveFailure::kRestore && passes > 0);
  for (unsigned pass = 0; pass < passes; ++pass) RemapSelected(list, index, range, extent);
  if (!SaveShape(path, shape)) return false;
  saved.commit();
  return true;
}

}  // namespace vemu::app
