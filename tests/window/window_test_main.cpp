// One application object for every window test, as Qt requires.

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "vemu_application.h"
#include "window_style.h"

int main(int argc, char** argv) {
  // Runs without a display also when started by hand or for test discovery.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  vemu::app::VemuApplication application(argc, argv);
  vemu::app::installFontSubstitutes();
  // The windows keep their recent files in the settings: never in the
  // user's own. Every format's user settings go to a folder of the run.
  const QTemporaryDir settings;
  QCoreApplication::setOrganizationName(QStringLiteral("VemuWindowTests"));
  QCoreApplication::setApplicationName(QStringLiteral("window_tests"));
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, settings.path());
    QSettings::setPath(format, QSettings::SystemScope, settings.path());
  }
  return RUN_ALL_TESTS();
}
