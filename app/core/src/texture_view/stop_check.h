#pragma once

// The texture check draws on a worker thread while the window waits: it
// counts the primitives it has drawn into the step's watch and stops when
// the user asks.

#include <cstddef>

#include "zark/work_watch.h"

namespace vemu::app::texview {

class StopCheck {
 public:
  explicit StopCheck(WorkWatch* watch) noexcept : watch_(watch) {}

  // After each primitive. Throws WorkStopped once the user asked to stop;
  // looks at the watch once a batch, so a small picture pays nothing.
  void primitiveDone() {
    if (watch_ == nullptr || ++count_ < kBatch) return;
    watch_->done += count_;
    count_ = 0;
    if (watch_->stopRequested) throw WorkStopped();
  }

 private:
  static constexpr std::size_t kBatch = 1024;
  WorkWatch* watch_;
  std::size_t count_ = 0;
};

}  // namespace vemu::app::texview
