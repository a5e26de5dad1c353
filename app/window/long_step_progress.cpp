#include "long_step_progress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <thread>

#include "vemu_mainform.h"

namespace vemu::app {

namespace {

// While a long step runs, the window keeps painting but takes no input but
// the progress box's: a command must not start inside another, and the
// window must not close under it.
class InputBlocker final : public QObject {
 public:
  InputBlocker(QWidget& window, const QPointer<QProgressDialog>& box) : window_(window), box_(box) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      // Releases pass: a step may start inside a press (a click on the
      // list redraws the previews), and a widget must see its press end.
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::DragEnter:
      case QEvent::Drop:
      case QEvent::ContextMenu:
      case QEvent::Close: {
        // A shortcut is an object of the widget it belongs to.
        QObject* owner = watched;
        while (owner != nullptr && !owner->isWidgetType()) owner = owner->parent();
        auto* widget = static_cast<QWidget*>(owner);
        if (widget == nullptr) return false;
        if (box_ && (widget == box_ || box_->isAncestorOf(widget))) return false;
        if (widget->window() != &window_ && widget->window()->parentWidget() != &window_) {
          return false;
        }
        event->ignore();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QWidget& window_;
  const QPointer<QProgressDialog>& box_;
};

// The progress box's line for a step's phase, with its numbers. The box
// speaks for the main window: its texts are the window's.
QString progressLine(StepPhase phase, std::uint64_t done, std::uint64_t total) {
  const QLocale locale;
  switch (phase) {
    case StepPhase::kReading:
      return total > 0 ? TVemu_mainform::tr("形状データを読み込んでいます: %1 / %2 バイト")
                             .arg(locale.toString(static_cast<qulonglong>(done)),
                                  locale.toString(static_cast<qulonglong>(total)))
                       : TVemu_mainform::tr("形状データを読み込んでいます: %1 バイト")
                             .arg(locale.toString(static_cast<qulonglong>(done)));
    case StepPhase::kConverting:
      return TVemu_mainform::tr("変換しています: 頂点 %1 個")
          .arg(locale.toString(static_cast<qulonglong>(total)));
    case StepPhase::kExporting:
      return TVemu_mainform::tr("エクスポートしています...");
    case StepPhase::kSaving:
      return TVemu_mainform::tr("保存しています...");
    case StepPhase::kDrawing:
      return TVemu_mainform::tr("プレビューを描いています...");
    case StepPhase::kDrawingTexture:
      return TVemu_mainform::tr("テクスチャ確認の絵を描いています...");
  }
  return {};
}

}  // namespace

void LongStepProgress::run(StepProgress& progress, const std::function<void()>& work) {
  // The step runs on a thread of its own; this thread turns the event loop
  // until it ends, so the window paints and the progress box answers.
  std::exception_ptr failure;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  const InputBlocker blocker(window_, box_);
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer ticks;
  ticks.setInterval(50);
  QObject::connect(&ticks, &QTimer::timeout, &window_, [&] {
    if (elapsed.elapsed() < kDelayMs) return;
    if (!box_) {
      box_ = new QProgressDialog(&window_);
      box_->setObjectName(QStringLiteral("ProgressBox"));
      box_->setWindowTitle(QStringLiteral("Vemu"));
      box_->setCancelButtonText(TVemu_mainform::tr("キャンセル"));
      box_->setAutoReset(false);
      box_->setAutoClose(false);
      box_->setMinimumDuration(0);
      box_->setRange(0, 1000);
      QObject::connect(box_, &QProgressDialog::canceled, &window_,
                       [&progress] { progress.watch.stopRequested = true; });
      box_->show();
    }
    const StepPhase phase = progress.phase;
    const std::uint64_t total = progress.total;
    const std::uint64_t done = std::min(progress.watch.done.load(), total);
    box_->setLabelText(progressLine(phase, done, total));
    if (!isCancellable(phase) || total == 0) {
      box_->setRange(0, 0);  // busy, no measure
    } else {
      box_->setValue(static_cast<int>(done * 1000 / total));
    }
    // Once the save has begun, the file is written whole.
    if (QPushButton* cancel = box_->findChild<QPushButton*>()) {
      cancel->setEnabled(isCancellable(phase) && !progress.watch.stopRequested);
    }
  });
  ticks.start();
  loop.exec();
  worker.join();
  ticks.stop();
  delete box_;
  if (failure) std::rethrow_exception(failure);
}

QProgressDialog* LongStepProgress::box() const { return box_; }

}  // namespace vemu::app
