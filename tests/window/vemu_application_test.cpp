/*
 * Checks that an exception thrown in an event handler reaches the error sink as text, for a sent
 * event and then a posted one.
 */
#include "vemu_application.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <stdexcept>
#include <vector>

namespace vemu::app {
namespace {

class Throwing : public QObject {
 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("ディスクがいっぱいです");
    return QObject::event(event);
  }
};

TEST(VemuApplication, AnErrorLeavingAnEventHandlerIsShownAndTheLoopGoesOn) {
  auto* application = qobject_cast<VemuApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  std::vector<QString> shown;
  application->setErrorSink([&shown](const QString& text) { shown.push_back(text); });

  Throwing receiver;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&receiver, &event));
  // The queue deletes a posted event, so this one needs the heap.
  QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
  QCoreApplication::processEvents();
  // The sink holds a reference to the local vector, and the application outlives this test.
  application->setErrorSink({});

  EXPECT_EQ(shown, (std::vector<QString>(2, QStringLiteral("ディスクがいっぱいです"))));
}

}  // namespace
}  // namespace vemu::app
