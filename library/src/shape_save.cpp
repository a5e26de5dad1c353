/*
 * Writes new content to a temporary file and renames it over the target, so the target's name
 * leads to the old content until the rename succeeds. saveText takes the whole text from a
 * producer in one call, while ReplacingFile takes it in pieces between open and commit. Both start
 * with prepareSave and end with the same sync, close, rename and folder sync, and both report
 * failure as false plus a SaveFailure.
 */
#include "zark/shape_save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "prepared_save.h"
#include "save_failure.h"
#include "save_sync.h"
#include "save_temp.h"
#include "zark/zark_source.h"

namespace vemu {
namespace detail {
namespace {

bool saveReplacing(const std::string& fileName, TextProducer& text, SaveFailure& why) {
  PreparedSave save;
  if (!prepareSave(fileName, text, why, save)) return false;
  TempFile& temp = save.temp;
  // The order matters: data is synced before the rename publishes it. The chain stops at the first
  // failing step, so errno below belongs to that step.
  if (!syncFile(temp.fd()) || !temp.close() ||
      ::rename(temp.path().c_str(), save.target.c_str()) != 0) {
    const int error = errno;
    return failSave(why, save.folder, causeOf(error), error);
  }
  temp.commit();
  syncFolder(save.folder);
  return true;
}

class NoText final : public TextProducer {
 public:
  bool produce(TextSink&) override { return true; }
};

}  // namespace
}  // namespace detail

struct ReplacingFile::State {
  detail::PreparedSave save;
  // Writes through the descriptor that save.temp holds; declared after save, so it is destroyed
  // first.
  std::optional<detail::FileSink> sink;
  bool failed = false;
};

ReplacingFile::ReplacingFile() = default;
ReplacingFile::~ReplacingFile() = default;

bool ReplacingFile::open(const std::string& FileName, SaveFailure& why) noexcept {
  why = SaveFailure{};
  try {
    state_ = std::make_unique<State>();
    // Prepares the temporary file without any text, since the content arrives later through
    // write().
    detail::NoText nothing;
    if (!detail::prepareSave(FileName, nothing, why, state_->save)) {
      state_.reset();
      return false;
    }
    state_->sink.emplace(state_->save.temp.fd());
    return true;
  } catch (...) {
    state_.reset();
    why.cause = SaveFailureCause::kOther;
    why.errnoValue = ENOMEM;
    return false;
  }
}

bool ReplacingFile::write(const char* data, std::size_t size) noexcept {
  // A failure is sticky: later writes never reach the sink, and commit() refuses to rename a file
  // with a gap.
  if (!state_ || state_->failed) return false;
  if (!state_->sink->write(data, size)) state_->failed = true;
  return !state_->failed;
}

bool ReplacingFile::commit(SaveFailure& why) noexcept {
  why = SaveFailure{};
  if (!state_) return detail::failSave(why, std::string(), SaveFailureCause::kOther, EBADF);
  // Taking the state out ends the session whatever the outcome, so a second commit() fails with
  // EBADF and write() returns false until open() succeeds again.
  const std::unique_ptr<State> state = std::move(state_);
  detail::PreparedSave& save = state->save;
  why.targetExisted = save.targetExisted;
  if (state->failed) {
    const int error = state->sink->error();
    return detail::failSave(why, save.folder, detail::causeOf(error), error);
  }
  detail::TempFile& temp = save.temp;
  if (!detail::syncFile(temp.fd()) || !temp.close() ||
      ::rename(temp.path().c_str(), save.target.c_str()) != 0) {
    const int error = errno;
    return detail::failSave(why, save.folder, detail::causeOf(error), error);
  }
  temp.commit();
  detail::syncFolder(save.folder);
  return true;
}

bool SaveShape(const std::string& FileName, const TZARK_Object* Shape, SaveFailure& why) noexcept {
  detail::CanonicalText text(Shape);
  return saveText(FileName, text, why);
}

bool saveText(const std::string& FileName, TextProducer& text, SaveFailure& why) noexcept {
  zarkSource().ZarkMessage.clear();
  zarkSource().zarkMessageCode = ZarkMessageCode::kNone;
  zarkSource().zarkMessageLine = 0;
  why = SaveFailure{};
  try {
    return detail::saveReplacing(FileName, text, why);
  } catch (...) {
    // Out of memory while building a path or the buffer: the temporary file
    // is already gone and the old file untouched; report a failed save.
    why.cause = SaveFailureCause::kOther;
    why.errnoValue = ENOMEM;
    return false;
  }
}

bool SaveShape(const std::string& FileName, const TZARK_Object* Shape) noexcept {
  SaveFailure ignored;
  return SaveShape(FileName, Shape, ignored);
}

}  // namespace vemu
