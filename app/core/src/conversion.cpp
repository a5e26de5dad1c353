#include "core/conversion.h"

#include <vector>

#include "core/remap.h"
#include "core/shift_jis.h"
#include "zark/errors.h"
#include "zark/shape_reader.h"
#include "zark/shape_save.h"
#include "zark/zark_source.h"

namespace vemu::app {

OpenResult openShape(const std::string& path, AttributeRows& list, AttributeRowIndex& index) {
  OpenResult result;
  try {
    result.shape.reset(LoadShape(path));
  } catch (const ZarkError& error) {
    result.status = OpenStatus::kFailed;
    result.reason = loadErrorText(error);
    result.failure = openFailureOf(error);
    return result;
  }
  if (!result.shape) {
    const ZarkSourceState& source = zarkSource();
    result.status = source.ZarkMessage.empty() ? OpenStatus::kNoObject : OpenStatus::kRejected;
    result.reason = source.ZarkMessage;
    result.failure = openFailureOf(source);
    return result;
  }
  FillAttributeList(result.shape.get(), list, index);
  result.status = OpenStatus::kOpened;
  return result;
}

std::string loadErrorText(const ZarkError& error) {
  std::string text = error.what();
  // The word quoted is the file's bytes, Shift-JIS as a rule: shown decoded,
  // never as raw bytes inside a UTF-8 message.
  if (const auto* conversion = dynamic_cast<const ConversionError*>(&error)) {
    text = ConversionError(shiftJisToUtf8(conversion->token())).what();
  }
  if (error.lineNumber() > 0) return std::to_string(error.lineNumber()) + "行目: " + text;
  return text;
}

OpenFailure openFailureOf(const ZarkSourceState& source) {
  OpenFailure failure;
  failure.lineNumber = source.zarkMessageLine;
  switch (source.zarkMessageCode) {
    case ZarkMessageCode::kNone:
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
    failure.kind = OpenFailureKind::kOther;
    failure.text = error.what();
  }
  return failure;
}

namespace {

// Keeps the V values of the walk and puts them back unless the conversion
// was committed; walk order is stable while the selection does not change.
class SavedVValues {
 public:
  SavedVValues(const AttributeRows& list, const AttributeRowIndex& index, bool active)
      : list_(list), index_(index), committed_(!active) {
    if (!active) return;
    forEachSelectedVertex(list_, index_, [this](const TZARK_Vertex& v) { values_.push_back(v.V); });
  }
  SavedVValues(const SavedVValues&) = delete;
  SavedVValues& operator=(const SavedVValues&) = delete;
  ~SavedVValues() {
    if (committed_) return;
    std::size_t i = 0;
    forEachSelectedVertex(list_, index_, [&](TZARK_Vertex& v) {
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

void convertSelected(const AttributeRows& list, const AttributeRowIndex& index,
                     const UVRange& range, unsigned passes, SphereExtent extent) {
  for (unsigned pass = 0; pass < passes; ++pass) RemapSelected(list, index, range, extent);
}

bool convertAndSave(const std::string& path, const TZARK_Object* shape, const AttributeRows& list,
                    const AttributeRowIndex& index, const UVRange& range, unsigned passes,
                    SaveFailure& why, OnSaveFailure onFailure, SphereExtent extent,
                    SaveGroup* group, std::size_t groupTag) {
  SavedVValues saved(list, index, onFailure == OnSaveFailure::kRestore && passes > 0);
  convertSelected(list, index, range, passes, extent);
  if (!(group != nullptr ? group->add(groupTag, path, shape, why) : SaveShape(path, shape, why))) {
    return false;
  }
  saved.commit();
  return true;
}

}  // namespace vemu::app
