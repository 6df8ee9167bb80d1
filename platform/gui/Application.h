#pragma once
// The application object: its title, the settings the browser engine needs before it starts,
// and the default handler that every failure no handler catches ends in.

#include <QApplication>
#include <exception>
#include <utility>

namespace platform::gui {

// The application title; message boxes carry it, the task bar shows it.
inline constexpr char kApplicationTitle[] = "Quorvia";

// Must run before the application object exists: the browser engine cannot use Chromium's
// sandbox when the process runs as root, the layout is in pixels, so the window is not rescaled
// to the screen's density, and the session bus is looked for only where one can be found.
void PrepareApplication();

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  // Every exception that leaves an event handler is shown in an error box; the program goes on.
  bool notify(QObject* receiver, QEvent* event) override;
};

// Installs the application's Simplified Chinese translation of one of Qt's catalogues ("qtbase",
// "qtwebengine"), where the system has it.
void InstallChineseTranslation(const char* catalogue);

// The default handler: shows the exception's text in a message box with the error icon.
void ReportException(std::exception_ptr error) noexcept;

// Runs a handler; whatever it throws reaches the default handler and goes no further.
template <class Handler>
void Guarded(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ReportException(std::current_exception());
  }
}

}  // namespace platform::gui
