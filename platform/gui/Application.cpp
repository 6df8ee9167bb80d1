#include "platform/gui/Application.h"

#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QString>
#include <QTranslator>

#include "platform/gui/AccessibleGrid.h"
#include "platform/gui/MessageBox.h"

namespace platform::gui {
void PrepareApplication() {
  // Controls with a style sheet of their own (the grid's title row, the link, the version box, a
  // memo) still take the window's font.
  QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
  // Chromium refuses to start its sandbox as root; the pane shows only local pages without script.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  // The browser engine reports its start-up parameters as information; a user's terminal shows
  // its warnings only.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QString::fromUtf8(kApplicationTitle));
  // Every text of the program is Chinese, so are the toolkit's own: standard buttons, the menus of
  // edit boxes and of the browser pane.
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
  for (const char* catalogue : {"qtbase", "qtwebengine"}) {
    auto* translator = new QTranslator(this);
    if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
      installTranslator(translator);
    } else {
      delete translator;
    }
  }
  InstallAccessibility();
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
