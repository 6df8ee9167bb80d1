// The other peer of the program's start: a window that holds only a browser pane showing the
// start page, its engine made before the window shows (as a browser window usually is). Ends
// when its window is closed.
#include <unistd.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare browser"));
  window.resize(919, 677);
  auto* layout = new QVBoxLayout(&window);
  auto* view = new QWebEngineView(&window);
  layout->addWidget(view);
  view->setHtml(QString::fromUtf8("<head><title>说明</title><body>我们会定期对软件和数据库进行更新，敬请关注。</body>"));
  window.show();
  return application.exec();
}
