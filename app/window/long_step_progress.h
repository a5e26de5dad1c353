#pragma once

// A long step of the main window (a load, a conversion with its save, an
// export, a drawing): the work runs on a thread of its own while the window
// turns its event loop, keeps painting, and takes no input but its progress
// box's. The box shows once the step has run for kDelayMs, with the step's
// phase and numbers and, while the phase allows it, a Cancel.

#include <QPointer>
#include <functional>

#include "core/long_step.h"

class QProgressDialog;
class QWidget;

namespace vemu::app {

class LongStepProgress {
 public:
  // The steps of `window`, whose child the progress box is.
  explicit LongStepProgress(QWidget& window) : window_(window) {}
  LongStepProgress(const LongStepProgress&) = delete;
  LongStepProgress& operator=(const LongStepProgress&) = delete;

  // Runs `work` and returns once it has ended, rethrowing what it threw.
  // Cancel asks the step to stop (`progress.watch.stopRequested`); the box
  // is gone on return.
  void run(StepProgress& progress, const std::function<void()>& work);

  // The progress box of the step under way, once it shows; null otherwise.
  QProgressDialog* box() const;

  static constexpr int kDelayMs = 200;

 private:
  QWidget& window_;
  QPointer<QProgressDialog> box_;
};

}  // namespace vemu::app
