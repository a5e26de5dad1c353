#pragma once

// The application object: an error that escapes an event handler is shown
// to the user and the event loop goes on, instead of ending the program.

#include <QApplication>

#include "file_dialogs.h"

namespace vemu::app {

class VemuApplication final : public QApplication {
  Q_OBJECT

 public:
  VemuApplication(int& argc, char** argv);

  // Where escaped errors go; a message box over the active window unless set.
  void setErrorSink(MessageSink sink) { errorSink_ = std::move(sink); }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  MessageSink errorSink_;
};

}  // namespace vemu::app
