#pragma once

// "Convert a folder…": the dialog, then the batch that `vemu-cli convert DIR
// --out-dir OUT` runs, run within the program on a thread of its own with
// Go's sphere and keep-layout choices, its progress in a box with Cancel,
// and its summary at the end in the window's language.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "folder_dialog.h"

class QDialog;
class QLabel;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;

namespace vemu::cli {
class BatchStop;
struct BatchProgress;
}  // namespace vemu::cli

namespace vemu::app {

class TVemu_mainform;

// The first local folder among dropped URLs, if any.
std::optional<QString> droppedFolder(const QMimeData* mime);

class FolderConversion final : public QObject {
  Q_OBJECT

 public:
  explicit FolderConversion(TVemu_mainform& window);
  // A run under way is asked to stop as Cancel asks it, and waited for.
  ~FolderConversion() override;
  FolderConversion(const FolderConversion&) = delete;
  FolderConversion& operator=(const FolderConversion&) = delete;

  // Shows the dialog over the window, `input` prefilled; the run starts
  // when it is accepted.
  void ask(const QString& input = {});
  // Converts as `choice` says, with Go's sphere and keep-layout choices as
  // they are now. Nothing while a run is under way.
  void start(const FolderChoice& choice);
  // What Cancel does: no new file starts, the files under way finish and
  // are put in place whole, and the run ends as interrupted.
  void cancel();
  bool isRunning() const { return thread_.joinable(); }

  // Adds "Convert a folder…" to `menu`.
  void addMenuEntry(QMenu& menu);

  // The dialog while it shows, and the progress box while a run is under
  // way; null otherwise.
  FolderDialog* dialog() const { return dialog_; }
  QDialog* progressBox() const;

  // For tests. Files converted at a time: 0 (the default) one per
  // processor, as vemu-cli; above 1 in worker processes, 1 in this one.
  void setJobs(unsigned jobs) { jobs_ = jobs; }
  // Runs before each file, in the process that converts it.
  void setBeforeFile(std::function<void(const std::string& input)> hook) {
    beforeFile_ = std::move(hook);
  }

 signals:
  // The run has ended and its summary was shown. `exitCode` is vemu-cli's
  // for the same run (0, 1, 2 for a refused plan, 130 when cancelled).
  void finished(int exitCode);

 private:
  struct RunState;
  void showProgress(const cli::BatchProgress& progress);
  void end(int exitCode);

  TVemu_mainform& window_;
  QPointer<FolderDialog> dialog_;
  QPointer<QDialog> progressBox_;
  QLabel* progressLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  std::shared_ptr<RunState> state_;
  std::shared_ptr<cli::BatchStop> stop_;
  std::thread thread_;
  unsigned jobs_ = 0;
  std::function<void(const std::string&)> beforeFile_;
};

}  // namespace vemu::app
