#pragma once

// A long step of a command (a load; a conversion with its save; an export;
// the texture check's pictures), as the view
// that runs it sees it: what it is doing, how far it has come, and whether
// it may still be cancelled. The step runs on a thread of the view's
// choosing; these members are read and written across threads.

#include <atomic>
#include <cstdint>

#include "zark/work_watch.h"

namespace vemu::app {

enum class StepPhase {
  kReading,     // watch.done counts the bytes read, of `total`
  kConverting,  // watch.done counts the vertices converted, of `total`
  kExporting,   // an export writes its files aside: a cancel takes them back
  kSaving,      // the file is being written: too late to cancel
  kDrawing,     // the previews are being drawn into their bitmaps: not cancelled
  // The texture check's pictures are being drawn (watch.done counts the
  // primitives, of `total`): cancelled, the window keeps the pictures it had.
  kDrawingTexture,
};

// Whether the user may still cancel a step in `phase`.
[[nodiscard]] constexpr bool isCancellable(StepPhase phase) noexcept {
  return phase == StepPhase::kReading || phase == StepPhase::kConverting ||
         phase == StepPhase::kExporting || phase == StepPhase::kDrawingTexture;
}

struct StepProgress {
  StepProgress(StepPhase first, std::uint64_t of) : phase(first), total(of) {}

  std::atomic<StepPhase> phase;
  std::atomic<std::uint64_t> total;  // 0: not known
  // watch.stopRequested is the user's cancel: the step ends by throwing
  // WorkStopped when it sees it, having undone what it did.
  WorkWatch watch;
};

}  // namespace vemu::app
