// Test entry for the window tests: the real application object (with its default error handler)
// on the offscreen platform unless a display platform is chosen. The offscreen screen is
// 1920 × 1080 unless QUORVIA_TEST_SCREEN gives another size (for instance "1280x800").

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "platform/gui/Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  QString config;
  if (platform.isEmpty() || platform == "offscreen") {
    QByteArray screen = qgetenv("QUORVIA_TEST_SCREEN");
    if (screen.isEmpty()) screen = "1920x1080";
    const QList<QByteArray> size = screen.split('x');
    const int width = size.value(0).toInt() > 0 ? size.value(0).toInt() : 1920;
    const int height = size.value(1).toInt() > 0 ? size.value(1).toInt() : 1080;
    config = QDir::temp().filePath(QStringLiteral("quorvia-screen-%1x%2-%3.json")
                                       .arg(width)
                                       .arg(height)
                                       .arg(QCoreApplication::applicationPid()));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      file.write(QStringLiteral("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, "
                                "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                                "\"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                     .arg(width)
                     .arg(height)
                     .toUtf8());
      file.close();
      qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    } else {
      qputenv("QT_QPA_PLATFORM", "offscreen");
    }
  }
  platform::gui::PrepareApplication();
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  platform::gui::Application application(qtArgc, qtArgv);
  const int result = RUN_ALL_TESTS();
  if (!config.isEmpty()) QFile::remove(config);
  return result;
}
