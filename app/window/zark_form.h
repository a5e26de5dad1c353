#pragma once

// TZARK, the library's host window: a small test bench (load a shape file
// and list its objects, save it, release it, close the window) that carries
// the library's operations. The program creates it hidden and never shows
// it; the operations need nothing of the window.

#include <QWidget>

#include "file_dialogs.h"
#include "zark/zark.h"

class QListWidget;
class QPushButton;

namespace vemu::app {

class TZARK final : public QWidget, public ZarkLibrary {
  Q_OBJECT

 public:
  explicit TZARK(QWidget* parent = nullptr);

  // Replace the real dialogs and message boxes, for tests.
  void setFileDialogRunner(FileDialogRunner runner) { runDialog_ = std::move(runner); }
  void setMessageSink(MessageSink sink) { showMessage_ = std::move(sink); }

  // The click handlers. Errors the library passes on end the handler and
  // are shown to the user; what the handler did before stays done.
  void LoadTestClick();
  void EndButtonClick();
  void SaveTestClick();
  void FreeSufTestClick();

 private:
  std::optional<std::string> runDialog(FileDialogRequest request);
  void report(const std::exception& error);

  QPushButton* LoadTest = nullptr;
  QListWidget* ListBox1 = nullptr;
  QPushButton* EndButton = nullptr;
  QPushButton* SaveTest = nullptr;
  QPushButton* FreeSufTest = nullptr;
  QString dialogPath_;  // both dialogs start from the last choice
  FileDialogRunner runDialog_;
  MessageSink showMessage_;
};

}  // namespace vemu::app
