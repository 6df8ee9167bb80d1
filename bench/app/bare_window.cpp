// The peer of the program's start: a bare Qt Widgets window of the main window's size, shown as
// soon as the application exists. Ends when its window is closed.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.resize(919, 677);
  window.show();
  return application.exec();
}
