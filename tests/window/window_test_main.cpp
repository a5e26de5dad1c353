// One application object for every window test, as Qt requires.

#include <gtest/gtest.h>

#include "vemu_application.h"
#include "window_style.h"

int main(int argc, char** argv) {
  // Runs without a display also when started by hand or for test discovery.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  vemu::app::VemuApplication application(argc, argv);
  vemu::app::installFontSubstitutes();
  return RUN_ALL_TESTS();
}
