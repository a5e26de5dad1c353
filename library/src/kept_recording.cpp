// The recorder that runs during a kept-layout load: the reader hands it the
// place of each V number, which it notes compactly, spilling the notes to a
// file without a name once they grow.

#include <unistd.h>

#include "kept_layout_state.h"
#include "zark/descriptor_write.h"
#include "zark/kept_layout.h"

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

}  // namespace vemu
