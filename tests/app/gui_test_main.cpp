// Test entry for the window tests: the real application object (with its default error handler)
// on the offscreen platform unless a display platform is chosen.

#include <gtest/gtest.h>

#include "platform/gui/Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::gui::PrepareApplication();
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  platform::gui::Application application(qtArgc, qtArgv);
  return RUN_ALL_TESTS();
}
