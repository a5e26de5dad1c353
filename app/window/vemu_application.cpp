/*
 * Catches a std::exception that a handler throws while an event is delivered, turns it into text
 * in the window's language, and returns false, so the event counts as not handled.
 */
#include "vemu_application.h"

#include <exception>

#include "core/messages.h"
#include "display_text.h"
#include "window_language.h"

namespace vemu::app {

VemuApplication::VemuApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool VemuApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    const QString text = messageToDisplay(errorText(error, windowLanguage()));
    if (errorSink_) {
      errorSink_(text);
    } else {
      showMessageBox(activeWindow(), text);
    }
    return false;
  }
}

}  // namespace vemu::app
