// The recorder that runs during a kept-layout load: the reader hands it the
// place of each V number, which it notes compactly, spilling the notes to a
// file without a name once they grow.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kept_layout_state.h"
#include "zark/descriptor_write.h"
#include "zark/kept_layout.h"
#include "zark/shape_model.h"
#include "zark/shape_reader.h"

namespace vemu {
namespace detail {

void VSpanLog::spill() {
  if (fd_ < 0) fd_ = unnamedTemporaryFile();
  // Written in order at the file's end: the reads take their place with
  // pread and never move it.
  if (fd_ < 0 || !writeAll(fd_, memory_.data(), memory_.size())) {
    spillFailed_ = true;
    return;
  }
  spilled_ += memory_.size();
  memory_.clear();
}

}  // namespace detail

KeptLayoutRecording::KeptLayoutRecording(KeptLayoutInput& input) {
  detail::VSpanLog& spans = input.state().spans;
  spans.clear();
  detail::setVSpanRecorder(&spans);
}

KeptLayoutRecording::~KeptLayoutRecording() { detail::setVSpanRecorder(nullptr); }

KeptLayoutProblem noteVNumbersAgain(KeptLayoutInput& input, KeptLayoutResult& result) {
  KeptLayoutInput::State& state = input.state();
  if (state.error != 0) {
    result.errnoValue = state.error;
    return KeptLayoutProblem::kInputUnreadable;
  }
  if (!state.inMemory) {
    if (state.fd < 0) {
      result.errnoValue = state.openError;
      return KeptLayoutProblem::kInputUnreadable;
    }
    struct stat st {};
    if (::fstat(state.fd, &st) != 0) {
      result.errnoValue = errno;
      return KeptLayoutProblem::kInputUnreadable;
    }
    // Read again, a changed file would give places that fit another model.
    if (!detail::sameFile(state, st)) return KeptLayoutProblem::kInputChanged;
  }
  // Notes of a load that stopped half-way (a cancel, an error) are dropped,
  // so that no write takes them for the whole.
  struct DropUnlessKept {
    detail::VSpanLog& spans;
    bool keep = false;
    ~DropUnlessKept() {
      if (!keep) spans.clear();
    }
  } notes{state.spans};
  {
    const KeptLayoutRecording recording(input);
    const ShapePtr model(state.inMemory ? loadShapeFromBytes(state.memory)
                                        : LoadShape(state.loadPath));
    if (!model) {
      // The same bytes loaded before: only memory can have run out.
      result.errnoValue = ENOMEM;
      return KeptLayoutProblem::kInputUnreadable;
    }
  }
  notes.keep = true;
  return KeptLayoutProblem::kNone;
}

}  // namespace vemu
