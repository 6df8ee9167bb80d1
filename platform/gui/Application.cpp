#include "platform/gui/Application.h"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include "platform/gui/MessageBox.h"

namespace platform::gui {

void PrepareApplication() {
  // The browser engine needs this set before the application exists, although its libraries only
  // come when the browser pane makes its view.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Chromium refuses to start its sandbox as root; the pane shows only local pages without script.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromUtf8(kApplicationTitle));
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    ReportException(std::current_exception());
    return false;
  }
}

void ReportException(std::exception_ptr error) noexcept {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
    text = QStringLiteral("未知错误");
  }
  try {
    ShowError(nullptr, text);
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

}  // namespace platform::gui
